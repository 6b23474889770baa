# Run by cpack on the staged tree, before the package is made: Debian
# expects manual pages compressed with gzip -9n and the licence of a
# package in <docdir>/copyright.  Other generators get the tree unchanged.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

function(_vorlane_staged out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${dir}"
        PARENT_SCOPE)
  endif()
endfunction()

_vorlane_staged(_man "${CPACK_VORLANE_MANDIR}/man1")
_vorlane_staged(_doc "${CPACK_VORLANE_DOCDIR}")
file(GLOB _pages "${_man}/*.1")
foreach(_page ${_pages})
  execute_process(COMMAND gzip -9nf "${_page}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${_page}")
  endif()
endforeach()
if(EXISTS "${_doc}/LICENSE")
  file(COPY_FILE "${_doc}/LICENSE" "${_doc}/copyright")
endif()
