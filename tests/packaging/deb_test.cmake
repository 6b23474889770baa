# The two Debian packages of the /usr build (stage_build.cmake), read with
# dpkg-deb: the tool and the development files each in their own package,
# for the target's architecture, each with its own copyright (the licence
# once) and changelog.gz (a Debian changelog whose newest entry is this
# release); no stand-in or private (.hpp) header, nothing outside /usr, no
# empty folder, static archives without debug sections, and a Depends field
# without a versionless dependency on an essential package.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_QUERY dpkg-query)
if(NOT DPKG_DEB OR NOT DPKG_QUERY)
  message("SKIP: dpkg-deb and dpkg-query are needed to read Debian packages")
  return()
endif()
set(build ${STAGE_DIR}/build)

# The architecture is the target's: the one whose multiarch name is the
# library folder of the target's compiler (MULTIARCH), for a cross build too.
file(GLOB tool_debs ${build}/vorl2horn_${VERSION}_*.deb)
if(NOT tool_debs)
  message(FATAL_ERROR "no vorl2horn package in ${build}")
endif()
list(GET tool_debs 0 tool_deb)
capture(DEB_ARCH ${DPKG_DEB} -f ${tool_deb} Architecture)
find_program(DPKG_ARCHITECTURE dpkg-architecture)
if(MULTIARCH AND DPKG_ARCHITECTURE)
  capture(multiarch ${DPKG_ARCHITECTURE} -a ${DEB_ARCH} -qDEB_HOST_MULTIARCH)
  if(NOT multiarch STREQUAL MULTIARCH)
    message(FATAL_ERROR "${tool_deb} is for ${DEB_ARCH} (${multiarch}), the target is ${MULTIARCH}")
  endif()
endif()

# Essential packages of this system: a dependency on one needs a version.
capture(rows ${DPKG_QUERY} -W "-f=\${Package} \${Essential}\\n")
string(REGEX MATCHALL "[^\n]+ yes" essential "${rows}")
list(TRANSFORM essential REPLACE " yes$" "")

# expect_package(<package> <files below /usr...>): the package exists, holds
# those files, its own documents and nothing outside /usr or empty.
function(expect_package package)
  set(deb ${build}/${package}_${VERSION}_${DEB_ARCH}.deb)
  if(NOT EXISTS ${deb})
    file(GLOB made ${build}/*.deb)
    message(FATAL_ERROR "no ${deb}; made: ${made}")
  endif()
  capture(listing ${DPKG_DEB} -c ${deb})
  foreach(f ${ARGN} share/doc/${package}/copyright share/doc/${package}/changelog.gz)
    string(FIND "${listing}\n" " ./usr/${f}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${deb} lacks /usr/${f}:\n${listing}")
    endif()
  endforeach()
  string(REGEX MATCHALL "\\./[^\n]*" paths "${listing}")
  foreach(p ${paths})
    if(NOT p MATCHES "^\\./(usr/)?$" AND (NOT p MATCHES "^\\./usr/" OR p MATCHES "^\\./usr/local/"))
      message(FATAL_ERROR "${deb} holds ${p}, outside the /usr layout")
    endif()
    if(p MATCHES "/LICENSE$|/(host|q9host)/|libvorlane_(host|q9host)\\.a$|StandinTargets|\\.hpp$")
      message(FATAL_ERROR "${deb} holds ${p}")
    endif()
    if(p MATCHES "/$")
      set(filled FALSE)
      foreach(q ${paths})
        string(FIND "${q}" "${p}" at)
        if(at EQUAL 0 AND NOT q STREQUAL p)
          set(filled TRUE)
          break()
        endif()
      endforeach()
      if(NOT filled)
        message(FATAL_ERROR "${deb} holds the empty folder ${p}")
      endif()
    endif()
  endforeach()

  capture(info ${DPKG_DEB} -I ${deb})
  foreach(field "Package: ${package}" "Version: ${VERSION}" "Architecture: ${DEB_ARCH}")
    if(NOT info MATCHES "\n ${field}\n")
      message(FATAL_ERROR "${deb}: no '${field}' in:\n${info}")
    endif()
  endforeach()
  if(info MATCHES "\n Depends: ([^\n]*)")
    string(REPLACE "," ";" depends "${CMAKE_MATCH_1}")
    foreach(d ${depends})
      string(STRIP "${d}" d)
      string(REGEX MATCH "^[^ (:]+" name "${d}")
      if(name IN_LIST essential AND NOT d MATCHES "\\(")
        message(FATAL_ERROR "${deb} depends on the essential package ${name} without a version")
      endif()
    endforeach()
  endif()
  set(info "${info}" PARENT_SCOPE)
  set(deb "${deb}" PARENT_SCOPE)
endfunction()

multiarch_libdir(libdir)
expect_package(vorl2horn bin/vorl2horn share/man/man1/vorl2horn.1.gz)
if(NOT info MATCHES "\n Depends: [^\n]*libc6")
  message(FATAL_ERROR "${deb} does not name the C library it needs:\n${info}")
endif()
expect_package(libvorlane-dev
  include/vorlane/core/input/vorlfmt.h include/vorlane/core/runtime/vorlversion.h
  ${libdir}/libvorlane_core.a ${libdir}/libvorlane_frontend2.a ${libdir}/libvorlane_satbanner.a
  ${libdir}/cmake/Vorlane/VorlaneConfig.cmake ${libdir}/pkgconfig/vorlane.pc
  share/doc/libvorlane-dev/docs/api.md share/doc/libvorlane-dev/examples/hash_table.c)

set(unpacked ${STAGE_DIR}/deb-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
run(${DPKG_DEB} -x ${deb} ${unpacked})

# changelog.gz is a Debian changelog whose newest entry is this release.
capture(changelog gzip -dc ${unpacked}/usr/share/doc/libvorlane-dev/changelog.gz)
string(REGEX MATCH "^[^\n]*" top "${changelog}")
if(NOT top STREQUAL "vorlane (${VERSION}) unstable; urgency=medium")
  message(FATAL_ERROR "changelog.gz begins '${top}', not the entry of ${VERSION}")
endif()

# The archives as packed: no section of debug information is left.
if(OBJDUMP)
  file(GLOB archives ${unpacked}/usr/${libdir}/*.a)
  foreach(a ${archives})
    capture(sections ${OBJDUMP} -h ${a})
    if(sections MATCHES "\\.debug_[a-z]+")
      message(FATAL_ERROR "${a} keeps the debug section ${CMAKE_MATCH_0}")
    endif()
  endforeach()
endif()
