# The API page quotes the example programs.  Included from CMakeLists.txt it
# declares the test; run with -P it is the test:
#   cmake -DPAGE=<docs/api.md> -DEXAMPLES=<examples dir> -P api_page_quotes.cmake
# Every ```c block of the page must be a verbatim run of lines of one of the
# example programs, which the build makes and runs as tests of their own
# (examples/): what the page shows compiles and works.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  vorlane_script_test(docs.api_page_quotes
    COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/docs/api.md
            -DEXAMPLES=${PROJECT_SOURCE_DIR}/examples
            -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE} page)
file(GLOB sources ${EXAMPLES}/*.c)
set(all "")
foreach(src ${sources})
  file(READ ${src} text)
  string(APPEND all "${text}\n")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VorlaneTextLines.cmake)
vorlane_text_lines(lines "${page}")
set(in_block FALSE)
set(blocks 0)
set(failed 0)
foreach(line IN LISTS lines)
  if(NOT in_block AND line STREQUAL "```c")
    set(in_block TRUE)
    set(block "")
  elseif(in_block AND line STREQUAL "```")
    set(in_block FALSE)
    math(EXPR blocks "${blocks} + 1")
    vorlane_text_restore(block "${block}")
    string(FIND "${all}" "${block}" at)
    if(at EQUAL -1)
      math(EXPR failed "${failed} + 1")
      message(SEND_ERROR "block ${blocks} of ${PAGE} is in no example program:\n${block}")
    endif()
  elseif(in_block)
    string(APPEND block "${line}\n")
  endif()
endforeach()
if(in_block)
  message(FATAL_ERROR "${PAGE}: a ```c block is not closed")
endif()
if(blocks EQUAL 0)
  message(FATAL_ERROR "${PAGE} holds no ```c block")
endif()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} of ${blocks} blocks differ from the examples")
endif()
message(STATUS "${blocks} blocks of ${PAGE} found in the examples")
