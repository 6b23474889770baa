# vorlane_textcheck(<test name> <check> <arguments...>): a test that runs
# one check of textcheck.py beside this file (the manual page, the API
# page's quotes, the changelogs) under Debian's /usr/bin/python3 where there
# is one.  Without python3 the test is skipped with that reason.
include_guard(GLOBAL)
find_program(VORLANE_PYTHON3 python3 HINTS /usr/bin)

function(vorlane_textcheck name check)
  if(VORLANE_PYTHON3)
    set(command ${VORLANE_PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/textcheck.py ${check} ${ARGN})
  else()
    set(command ${CMAKE_COMMAND} -E echo "SKIP: no python3 found to run ${check}")
  endif()
  vorlane_script_test(${name} COMMAND ${command})
endfunction()
