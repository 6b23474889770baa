# The manual page vorl2horn(1).  Included from CMakeLists.txt it declares
# the test; run with -P it is the test:
#   - every formatter found (groff, mandoc) renders the page without a
#     single warning;
#   - the page names this release, and quotes the program's usage line;
#   - every "$ printf '...' | vorl2horn" example in it, run through the
#     shell against the program just built, prints exactly the line the page
#     shows after it (an error on standard error and status 1), or nothing
#     and status 0 when the page shows no message.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # The emulator's words, if any, pass as one argument joined by "|".
  string(REPLACE ";" "|" _emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  vorlane_script_test(tools.vorl2horn_manpage
    COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/tools/vorl2horn/vorl2horn.1
            -DPROGRAM=$<TARGET_FILE:vorl2horn> -DVERSION=${PROJECT_VERSION}
            -DEMULATOR=${_emulator}
            -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()
cmake_minimum_required(VERSION 3.25)
# The program runs through the build's emulator, when it has one.
string(REPLACE "|" ";" emulator "${EMULATOR}")

find_program(GROFF groff)
find_program(MANDOC mandoc)
if(NOT GROFF AND NOT MANDOC)
  message("SKIP: neither groff nor mandoc is installed to render the page")
  return()
endif()

# Renders with the command; any output on standard error is a warning.
function(render_clean)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "${cmd} (status ${rc}):\n${err}")
  endif()
endfunction()
if(GROFF)
  render_clean(${GROFF} -man -ww -z ${PAGE})
endif()
if(MANDOC)
  render_clean(${MANDOC} -T lint -W warning ${PAGE})
endif()

file(READ ${PAGE} source)
if(NOT source MATCHES "\n\\.TH VORL2HORN 1 [^\n]* \"Vorlane ${VERSION}\"")
  message(FATAL_ERROR "the page's .TH line does not name Vorlane ${VERSION}")
endif()
if(NOT GROFF)
  message("SKIP: groff is needed to run the page's examples (rendered cleanly by mandoc)")
  return()
endif()

# The page as plain text, without bold or underline.
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE} as text")
endif()

execute_process(COMMAND ${emulator} ${PROGRAM} -h OUTPUT_VARIABLE usage OUTPUT_STRIP_TRAILING_WHITESPACE)
string(FIND "${text}" "\"${usage}\"" at)
if(usage STREQUAL "" OR at EQUAL -1)
  message(FATAL_ERROR "the page does not quote the usage line '${usage}'")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VorlaneTextLines.cmake)
vorlane_text_lines(lines "${text}")

list(LENGTH lines count)
set(examples 0)
set(failed 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET lines ${i} line)
  vorlane_text_restore(line "${line}")
  if(NOT line MATCHES "^ *\\$ (printf '[^']*') \\| vorl2horn$")
    continue()
  endif()
  set(producer "${CMAKE_MATCH_1}")
  math(EXPR examples "${examples} + 1")
  set(expected "")
  if(i LESS last)
    math(EXPR n "${i} + 1")
    list(GET lines ${n} next)
    vorlane_text_restore(next "${next}")
    string(STRIP "${next}" next)
    if(next MATCHES "^\\*\\*\\* vorl2horn: ")
      set(expected "${next}")
    endif()
  endif()
  execute_process(COMMAND sh -c "${producer} | \"$@\"" sh ${emulator} ${PROGRAM}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${err}" err)
  if(expected STREQUAL "")
    set(want_rc 0)
  else()
    set(want_rc 1)
  endif()
  if(NOT rc EQUAL want_rc OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
    math(EXPR failed "${failed} + 1")
    message(SEND_ERROR "${producer} | vorl2horn\n  page:    status ${want_rc}, '${expected}'\n"
                       "  program: status ${rc}, '${err}' (standard output '${out}')")
  endif()
endforeach()
if(examples EQUAL 0)
  message(FATAL_ERROR "no example found in the rendered page")
endif()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} of ${examples} examples of the page differ from vorl2horn")
endif()
message(STATUS "${examples} examples of the page match vorl2horn")
