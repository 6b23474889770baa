# Run by cpack on the staged trees, one folder per package, before they are
# packed.  Debian wants in each package: manual pages compressed with
# gzip -9n, the documents in /usr/share/doc/<package> with the licence as
# "copyright" (once) and the changelog in Debian's form as changelog.gz
# (VorlaneDebianChangelog.cmake), and static archives stripped of debug
# sections the way its own packaging tools strip them.  Other generators get
# the trees unchanged.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# A package's files are under /usr, so the build must have been configured
# for /usr: its library folder (lib/<multiarch> on Debian) is chosen then.
if(NOT CPACK_VORLANE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "the Debian packages need a build configured with "
                      "-DCMAKE_INSTALL_PREFIX=/usr, this one has "
                      "${CPACK_VORLANE_INSTALL_PREFIX}; scripts/package makes one")
endif()

function(_vorlane_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "${cmd} failed (${rc}): ${err}")
  endif()
endfunction()

include(${CPACK_VORLANE_SOURCE_DIR}/cmake/VorlaneDebianChangelog.cmake)
set(_vorlane_changelog "${CPACK_TOPLEVEL_DIRECTORY}/changelog")
vorlane_debian_changelog("${_vorlane_changelog}" "${CPACK_VORLANE_SOURCE_DIR}/CHANGELOG.md"
  "${CPACK_DEBIAN_PACKAGE_SOURCE}" "${CPACK_PACKAGE_VERSION}" "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")

function(_vorlane_manual_pages root)
  file(GLOB pages "${root}/${CPACK_VORLANE_MANDIR}/man*/*.[1-9]")
  foreach(page ${pages})
    _vorlane_run(gzip -9nf "${page}")
  endforeach()
endfunction()

# The build's DOCDIR (share/doc/vorlane) becomes the package's own folder,
# which also gets the licence and the changelog under Debian's names; the
# pages beside them that link LICENSE or CHANGELOG.md link those instead.
function(_vorlane_documents root package)
  set(doc "${root}/share/doc/${package}")
  if(EXISTS "${root}/${CPACK_VORLANE_DOCDIR}" AND NOT CPACK_VORLANE_DOCDIR STREQUAL "share/doc/${package}")
    file(MAKE_DIRECTORY "${root}/share/doc")
    file(RENAME "${root}/${CPACK_VORLANE_DOCDIR}" "${doc}")
  endif()
  file(MAKE_DIRECTORY "${doc}")
  file(REMOVE "${doc}/LICENSE" "${doc}/CHANGELOG.md")
  file(COPY_FILE "${CPACK_VORLANE_SOURCE_DIR}/LICENSE" "${doc}/copyright")
  _vorlane_run(gzip -9nc "${_vorlane_changelog}" OUTPUT_FILE "${doc}/changelog.gz")
  file(GLOB pages "${doc}/*.md")
  foreach(page ${pages})
    file(READ "${page}" text)
    string(REPLACE "](LICENSE)" "](copyright)" text "${text}")
    string(REPLACE "](CHANGELOG.md)" "](changelog.gz)" text "${text}")
    file(WRITE "${page}" "${text}")
  endforeach()
endfunction()

function(_vorlane_strip_archives root)
  file(GLOB_RECURSE archives "${root}/*.a")
  if(archives AND NOT CPACK_VORLANE_STRIP)
    message(FATAL_ERROR "no strip program for the static archives")
  endif()
  foreach(a ${archives})
    _vorlane_run(${CPACK_VORLANE_STRIP} --strip-debug --remove-section=.comment
                 --remove-section=.note --enable-deterministic-archives "${a}")
  endforeach()
endfunction()

foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "no staged tree ${root} for the package ${package}")
  endif()
  _vorlane_manual_pages("${root}")
  _vorlane_documents("${root}" "${package}")
  _vorlane_strip_archives("${root}")
endforeach()
