# Proves that the Debian packages (deb_build.cmake, in DEB_DIR) are split,
# described and documented the way a consumer needs.  vorl2horn holds the
# tool and its manual page and depends on the target's C and C++ runtimes
# with the versions dpkg-shlibdeps read from them; vorl2horn-dbgsym holds
# its debug information; libvorlane-dev holds the headers, archives, CMake
# package, .pc files and documents (the API overview in docs/api.md) and
# depends on a package that ships the C++ runtime the .pc files link.  Each
# is for the target's architecture with this version, has a DEP-5 copyright
# and a changelog.gz whose newest entry is this version, and holds nothing
# but its own files below /usr.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(GLOB debs ${DEB_DIR}/*.deb)
if(NOT debs)
  message("SKIP: no packages were made (see packaging.deb_build)")
  return()
endif()
deb_architecture(arch)
file(REMOVE_RECURSE ${WORK_DIR})

# expect_package(<package> <Multi-Arch or "-" for none> <files below /usr...>): the package
# is there with its fields and files and only files of its own; its
# control fields are left in <package>_info, its files in <package>_root.
function(expect_package package multiarch)
  set(deb ${DEB_DIR}/${package}_${VERSION}_${arch}.deb)
  if(NOT EXISTS ${deb})
    message(FATAL_ERROR "no ${deb}; made: ${debs}")
  endif()
  capture(info dpkg-deb -f ${deb})
  set(fields "Package: ${package}" "Version: ${VERSION}" "Architecture: ${arch}")
  if(NOT multiarch STREQUAL "-")
    list(APPEND fields "Multi-Arch: ${multiarch}")
  endif()
  foreach(field ${fields})
    if(NOT "\n${info}\n" MATCHES "\n${field}\n")
      message(FATAL_ERROR "${deb}: no '${field}' in:\n${info}")
    endif()
  endforeach()
  set(root ${WORK_DIR}/${package})
  file(MAKE_DIRECTORY ${root})
  run(dpkg-deb -x ${deb} ${root})
  foreach(f ${ARGN})
    if(NOT EXISTS ${root}/usr/${f})
      message(FATAL_ERROR "${deb} lacks /usr/${f}")
    endif()
  endforeach()
  capture(listing dpkg-deb -c ${deb})
  string(REGEX MATCHALL " \\./[^\n]*" paths "${listing}")
  foreach(p ${paths})
    if(NOT p MATCHES "^ \\./(usr/)?$" AND NOT p MATCHES "^ \\./usr/(bin|include|lib|share)/")
      message(FATAL_ERROR "${deb} holds ${p}, outside the /usr layout")
    endif()
    if(p MATCHES "/(host|q9host)/|libvorlane_(host|q9host)\\.a|StandinTargets|\\.hpp$")
      message(FATAL_ERROR "${deb} holds the stand-in or private file ${p}")
    endif()
  endforeach()
  set(${package}_info "${info}" PARENT_SCOPE)
  set(${package}_root "${root}" PARENT_SCOPE)
endfunction()

# expect_documents(<package>): a DEP-5 copyright and a Debian changelog
# whose newest entry is this version.
function(expect_documents package)
  set(doc ${WORK_DIR}/${package}/usr/share/doc/${package})
  file(STRINGS ${doc}/copyright format LIMIT_COUNT 1)
  if(NOT format MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    message(FATAL_ERROR "${doc}/copyright is not in the DEP-5 form: ${format}")
  endif()
  run(gzip -dkf ${doc}/changelog.gz)
  capture(top dpkg-parsechangelog -l ${doc}/changelog -SVersion)
  if(NOT top STREQUAL VERSION)
    message(FATAL_ERROR "${doc}/changelog.gz: newest entry ${top}, not ${VERSION}")
  endif()
endfunction()

expect_package(vorl2horn foreign bin/vorl2horn share/man/man1/vorl2horn.1.gz)
expect_documents(vorl2horn)
foreach(d "libc6 \\(>= [^)]+\\)" "libstdc\\+\\+6 \\(>= [^)]+\\)")
  if(NOT vorl2horn_info MATCHES "\nDepends: [^\n]*${d}")
    message(FATAL_ERROR "vorl2horn: no versioned dependency ${d}:\n${vorl2horn_info}")
  endif()
endforeach()

expect_package(vorl2horn-dbgsym - lib/debug)

capture(multiarch dpkg-architecture -a ${arch} -qDEB_HOST_MULTIARCH)
set(libdir lib/${multiarch})
expect_package(libvorlane-dev same
  include/vorlane/core/input/vorlfmt.h include/vorlane/core/runtime/vorlversion.h
  ${libdir}/libvorlane_core.a ${libdir}/libvorlane_frontend2.a ${libdir}/libvorlane_satbanner.a
  ${libdir}/cmake/Vorlane/VorlaneConfig.cmake ${libdir}/pkgconfig/vorlane.pc
  share/doc/libvorlane-dev/docs/api.md share/doc/libvorlane-dev/examples/hash_table.c)
expect_documents(libvorlane-dev)

# Some package that Depends names, installed here, holds the C++ runtime's
# library for linking (lib<runtime>.so, which the .pc files name), directly
# or as a virtual package it provides.
file(STRINGS ${libvorlane-dev_root}/usr/${libdir}/pkgconfig/vorlane.pc libs REGEX "^Libs:")
if(NOT libs MATCHES " -l(stdc\\+\\+|c\\+\\+)( |$)")
  message(FATAL_ERROR "vorlane.pc names no C++ runtime: ${libs}")
endif()
set(runtime lib${CMAKE_MATCH_1}.so)
if(NOT libvorlane-dev_info MATCHES "\nDepends: ([^\n]*)")
  message(FATAL_ERROR "libvorlane-dev has no Depends field:\n${libvorlane-dev_info}")
endif()
string(REGEX REPLACE "[,|]" ";" wanted "${CMAKE_MATCH_1}")
capture(installed dpkg-query -W "-f=\${Package} \${Provides}\n")
string(REPLACE "\n" ";" installed "${installed}")
set(holder "")
foreach(w ${wanted})
  string(REGEX MATCH "[^ (]+" name "${w}")
  foreach(row ${installed})
    string(REGEX REPLACE "[ ,]+" ";" words "${row}")
    list(GET words 0 candidate)
    if(name IN_LIST words)
      execute_process(COMMAND dpkg -L ${candidate} OUTPUT_VARIABLE files ERROR_QUIET)
      string(FIND "${files}" "/${runtime}\n" at)
      if(NOT at EQUAL -1)
        set(holder ${candidate})
      endif()
    endif()
  endforeach()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "no package of libvorlane-dev's Depends (${wanted}) installed here holds ${runtime}")
endif()
message(STATUS "${runtime} comes from ${holder}, which libvorlane-dev depends on")
