# GoogleTest and Google Benchmark, each got one way.
#
# GoogleTest: VORLANE_GTEST_FROM_SOURCE chooses.
#   OFF   the installed GoogleTest, through find_package(GTest) (Debian's
#         libgtest-dev);
#   ON    GoogleTest built here, with this build's compiler and flags, from
#         its source tree VORLANE_GTEST_SOURCE_DIR (Debian's googletest
#         package ships it in /usr/src/googletest);
#   AUTO  (the default) ON for a build whose programs cannot link the
#         installed copy, which is built for this machine and libstdc++:
#         a cross build, or CMAKE_CXX_FLAGS (CXXFLAGS) that name
#         -stdlib=libc++; else OFF.  AUTO is worked out again at every
#         configure, so a change of flags in the same build folder changes
#         the choice too.
#
# Google Benchmark: the installed one, through find_package(benchmark).
# Debian ships no source of it, so in the builds that the rule above sends
# to GoogleTest's source (cross or libc++) the benchmarks are left out,
# with a message.
#
# A package that is missing stops the configure with a message that names
# the package and the option that turns its programs off.
set(VORLANE_GTEST_FROM_SOURCE AUTO CACHE STRING
    "Build GoogleTest from VORLANE_GTEST_SOURCE_DIR: ON, OFF or AUTO (ON when cross compiling or under -stdlib=libc++)")
set_property(CACHE VORLANE_GTEST_FROM_SOURCE PROPERTY STRINGS AUTO ON OFF)
set(VORLANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest source tree, built here when VORLANE_GTEST_FROM_SOURCE says so")

# TRUE when the installed packages, built for this machine and libstdc++,
# cannot serve this build.
if(CMAKE_CROSSCOMPILING OR " ${CMAKE_CXX_FLAGS} " MATCHES " -stdlib=libc\\+\\+ ")
  set(_vorlane_installed_unfit TRUE)
else()
  set(_vorlane_installed_unfit FALSE)
endif()

# vorlane_use_gtest(): makes GTest::gtest and GTest::gtest_main available in
# the calling directory.
function(vorlane_use_gtest)
  set(_from_source ${VORLANE_GTEST_FROM_SOURCE})
  if(_from_source STREQUAL "AUTO")
    set(_from_source ${_vorlane_installed_unfit})
  endif()
  if(NOT _from_source)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      message(FATAL_ERROR
        "The tests need GoogleTest, and none is installed: install it (on Debian "
        "libgtest-dev, or run scripts/deps test), or configure with "
        "-DVORLANE_BUILD_TESTS=OFF to build without the tests.")
    endif()
    return()
  endif()
  if(NOT EXISTS ${VORLANE_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR
      "The tests of this build need GoogleTest built from its source "
      "(VORLANE_GTEST_FROM_SOURCE=${VORLANE_GTEST_FROM_SOURCE}), and there is "
      "none at VORLANE_GTEST_SOURCE_DIR=${VORLANE_GTEST_SOURCE_DIR}: install it "
      "(on Debian the googletest package), name another source tree with "
      "-DVORLANE_GTEST_SOURCE_DIR=<folder>, or configure with "
      "-DVORLANE_BUILD_TESTS=OFF to build without the tests.")
  endif()
  message(STATUS "GoogleTest: built from ${VORLANE_GTEST_SOURCE_DIR} with this build's compiler and flags")
  # Third-party code: the project's warning options (and -Werror) stay ours;
  # sanitizer and other options still apply.
  get_directory_property(_opts COMPILE_OPTIONS)
  set(_third_party_opts ${_opts})
  list(REMOVE_ITEM _third_party_opts -Wall -Wextra -Wpedantic -Werror)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_third_party_opts}")
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${VORLANE_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_opts}")
endfunction()

# vorlane_use_benchmark(<var>): sets <var> to TRUE and makes
# benchmark::benchmark available in the calling directory, or sets it to
# FALSE, with a message, where the installed copy cannot serve this build.
function(vorlane_use_benchmark var)
  set(${var} FALSE PARENT_SCOPE)
  if(_vorlane_installed_unfit)
    message(WARNING
      "Benchmarks are not built: the installed Google Benchmark is built for "
      "this machine and libstdc++, not for this build's target or C++ library. "
      "Configure with -DVORLANE_BUILD_BENCH=OFF to silence this.")
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR
      "The benchmarks need Google Benchmark, and none is installed: install it "
      "(on Debian libbenchmark-dev, or run scripts/deps test), or configure "
      "with -DVORLANE_BUILD_BENCH=OFF to build without the benchmarks.")
  endif()
  set(${var} TRUE PARENT_SCOPE)
endfunction()
