# Proves that lintian, pedantic and with informational tags, finds not one
# tag on the Debian packages (deb_build.cmake, in DEB_DIR).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message("SKIP: lintian is not installed")
  return()
endif()
file(GLOB changes ${DEB_DIR}/*.changes)
if(NOT changes)
  message("SKIP: no packages were made (see packaging.deb_build)")
  return()
endif()
execute_process(COMMAND ${LINTIAN} --pedantic -I --tag-display-limit 0 ${changes}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[A-Z]: ")
  message(FATAL_ERROR "lintian (${rc}):\n${out}\n${err}")
endif()
