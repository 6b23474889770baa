# Test support for the tests that are CMake scripts (run with -P): running
# a command and failing the test with its output, and a copy of the source
# tree.  The including script sets SOURCE_DIR (the project) and WORK_DIR
# (its scratch folder).
cmake_minimum_required(VERSION 3.25)

# capture(<var> <command...>): runs the command and stores its output,
# stripped; a failure ends the check with its output.
function(capture var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "command failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# run(<command...>): capture() for a command whose output only matters when
# it fails.
function(run)
  capture(_ ${ARGN})
endfunction()

# copy_sources(<dest>): the source tree without version control and build
# folders.  A build folder is known by its CMakeCache.txt, whatever its
# name, and a folder holding WORK_DIR (such as out/ of out/debug/) is left
# out too: copying it would copy the copy into itself.
function(copy_sources dest)
  file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
  list(FILTER entries EXCLUDE REGEX "^(build.*|\\.git)$")
  set(sources "")
  foreach(e ${entries})
    set(here ${SOURCE_DIR}/${e})
    cmake_path(IS_PREFIX here "${WORK_DIR}" NORMALIZE holds_work)
    if(NOT EXISTS ${here}/CMakeCache.txt AND NOT holds_work)
      list(APPEND sources ${here})
    endif()
  endforeach()
  file(COPY ${sources} DESTINATION ${dest})
endfunction()
