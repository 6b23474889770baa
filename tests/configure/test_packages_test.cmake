# Configures of this source tree into scratch folders, showing what a new
# machine or adopter meets.  CHECK selects the case:
#   plain    `cmake -S <source> -B <folder>` with the machine's default
#            compilers and no flags from the environment, as a new user
#            runs it: it either works and prints no "Failed" line, or stops
#            with a message that names the option to turn off;
#   missing  with the main build's compilers, flags and toolchain, a table
#            of missing test packages: each configure either works or says
#            which option turns the tests or the benchmarks off, and with
#            both options off it works.
# Arguments: CHECK, SOURCE_DIR, WORK_DIR (emptied first), GEN, CC, CXX,
# CXX_FLAGS, TOOLCHAIN (may be empty).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})

# configure(<folder> <status var> <output var> <arguments...>)
function(configure dir status_var output_var)
  execute_process(COMMAND ${ARGN} -S ${SOURCE_DIR} -B ${WORK_DIR}/${dir} -G ${GEN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${status_var} ${status} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# expect_works_or_names(<case> <status> <output> <options...>): a failed
# configure names one of the options.
function(expect_works_or_names what status output)
  if(status EQUAL 0)
    return()
  endif()
  foreach(option ${ARGN})
    string(FIND "${output}" "${option}" at)
    if(at GREATER -1)
      return()
    endif()
  endforeach()
  list(JOIN ARGN " or " options)
  message(FATAL_ERROR "${what}: the configure failed without naming ${options}:\n${output}")
endfunction()

set(tests_off -DVORLANE_BUILD_TESTS=OFF)
set(bench_off -DVORLANE_BUILD_BENCH=OFF)

if(CHECK STREQUAL "plain")
  configure(plain status output
            ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
            --unset=LDFLAGS ${CMAKE_COMMAND})
  expect_works_or_names("plain configure" "${status}" "${output}" ${tests_off} ${bench_off})
  if(status EQUAL 0)
    string(REGEX MATCHALL "[^\n]*Failed[^\n]*" noise "${output}")
    # The check of the C++ runtime in the install rules still prints its
    # result this way; it goes with that check.
    list(FILTER noise EXCLUDE REGEX "VORLANE_CXX_IS_LIBCXX")
    if(noise)
      list(JOIN noise "\n" noise)
      message(FATAL_ERROR "a plain configure prints:\n${noise}")
    endif()
  endif()
  return()
endif()

set(tools -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN)
  list(APPEND tools -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
set(no_gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
set(no_gtest_source -DVORLANE_GTEST_SOURCE_DIR=${WORK_DIR}/no-such-googletest)
set(no_bench -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# Each case: the option its configure must name, then what it is given.
set(installed_gtest ${tests_off} ${no_gtest} -DVORLANE_GTEST_FROM_SOURCE=OFF ${bench_off})
set(gtest_source ${tests_off} -DVORLANE_GTEST_FROM_SOURCE=ON ${no_gtest_source} ${bench_off})
set(benchmark ${bench_off} ${no_bench} ${tests_off})
foreach(name installed_gtest gtest_source benchmark)
  list(POP_FRONT ${name} option)
  configure(${name} status output ${CMAKE_COMMAND} ${tools} ${${name}})
  expect_works_or_names("no ${name}" "${status}" "${output}" ${option})
endforeach()

configure(both-off status output ${CMAKE_COMMAND} ${tools} ${no_gtest} ${no_bench}
          ${no_gtest_source} ${tests_off} ${bench_off})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "without both test packages and with both options off, "
                      "the configure fails:\n${output}")
endif()
