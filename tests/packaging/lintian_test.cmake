# lintian on both Debian packages of the /usr build: not one error or
# warning (informational tags are reported but allowed).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message("SKIP: lintian is not installed")
  return()
endif()
file(GLOB debs ${STAGE_DIR}/build/*.deb)
if(NOT debs)
  message(FATAL_ERROR "no package in ${STAGE_DIR}/build")
endif()
execute_process(COMMAND ${LINTIAN} --no-tag-display-limit ${debs}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message(STATUS "lintian:\n${out}")
if(out MATCHES "(^|\n)[EW]: " OR NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian reports errors or warnings (${rc}):\n${out}\n${err}")
endif()
