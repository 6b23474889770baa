# vorlane_program(<kind> <name> SOURCES <files...> LIBS <targets...>): one
# declaration for every test, benchmark and fuzz program.  <kind> is TEST (a
# GoogleTest binary registered with CTest), BENCH (a Google Benchmark program,
# never run as a test) or FUZZ (a libFuzzer target named *_fuzz, which .ci/run
# finds by that suffix).  Every program includes headers by their path from
# the repository root.
function(vorlane_program kind name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(kind STREQUAL "TEST")
    target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "VORLANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  elseif(kind STREQUAL "BENCH")
    target_link_libraries(${name} PRIVATE ${P_LIBS} benchmark::benchmark)
  elseif(kind STREQUAL "FUZZ")
    if(NOT name MATCHES "_fuzz$")
      message(FATAL_ERROR "fuzz target '${name}' must end in _fuzz")
    endif()
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${P_LIBS})
  else()
    message(FATAL_ERROR "vorlane_program: unknown kind '${kind}'")
  endif()
endfunction()

# vorlane_script_test(<name> COMMAND <args...> [PROPERTIES <props...>]): a
# test that is no GoogleTest binary (a CMake script run with -P, the
# plotting script's test).  Every test skips one way, by saying so with its
# reason on its output: a GoogleTest test through GTEST_SKIP, whose
# "[  SKIPPED ]" line gtest_discover_tests looks for, any other test with a
# line "SKIP: <reason>".  An exit status always means passed or failed.
function(vorlane_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND;PROPERTIES" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP: "
                       ${T_PROPERTIES})
endfunction()

macro(vorlane_test)
  vorlane_program(TEST ${ARGN})
endmacro()
macro(vorlane_bench)
  vorlane_program(BENCH ${ARGN})
endmacro()
macro(vorlane_fuzz)
  vorlane_program(FUZZ ${ARGN})
endmacro()

# The modules call a stand-in core and the stand-in calls the modules, so
# programs that use both link the two archives as one rescanned group.
set(VORLANE_CORE_AND_HOST "$<LINK_GROUP:RESCAN,vorlane_core,vorlane_host>")
set(VORLANE_FRONTEND2_AND_Q9HOST "$<LINK_GROUP:RESCAN,vorlane_frontend2,vorlane_q9host>")

# The source areas, in the order of the tree; tests/, bench/ and fuzz/ each
# hold a folder per area that has programs of that kind.
set(VORLANE_AREAS input runtime containers sorts expr model trace frontend2 satbanner tools)

# vorlane_area_dirs(): add every area folder of the current directory.
function(vorlane_area_dirs)
  foreach(area ${VORLANE_AREAS} ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()
