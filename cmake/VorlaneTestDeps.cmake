# GoogleTest and Google Benchmark as this build can link them.  An installed
# copy is used when a program of this build's compilers, flags and toolchain
# links with it; otherwise GoogleTest is built here from its source tree
# (Debian's googletest package ships it in /usr/src/googletest) and
# benchmarks are left out with a message, since Debian ships no source of
# Google Benchmark.  A copy built for another standard C++ library or another
# architecture fails this test at link time, which is what it is for.
set(VORLANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest source tree, built here when the installed GoogleTest does not fit this build")

# vorlane_installed_fits(<var> <package> <target>): sets <var> to TRUE when
# find_package(<package>) succeeds and a program links with <target>.  The
# result is cached per compiler, flags, toolchain and probe program, so
# changing any of them probes again.
function(vorlane_installed_fits var package target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _type)
  # A list cannot pass through CMAKE_FLAGS: the probe splits it again at "|".
  string(REPLACE ";" "|" _prefix "${CMAKE_PREFIX_PATH}")
  set(_toolchain "")
  if(CMAKE_TOOLCHAIN_FILE)
    cmake_path(ABSOLUTE_PATH CMAKE_TOOLCHAIN_FILE BASE_DIRECTORY ${PROJECT_BINARY_DIR}
               OUTPUT_VARIABLE _toolchain)
    if(NOT EXISTS ${_toolchain})
      cmake_path(ABSOLUTE_PATH CMAKE_TOOLCHAIN_FILE BASE_DIRECTORY ${PROJECT_SOURCE_DIR}
                 OUTPUT_VARIABLE _toolchain)
    endif()
  endif()
  set(_flags
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_CXX_FLAGS_${_type}=${CMAKE_CXX_FLAGS_${_type}}
    -DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}
    -DCMAKE_TOOLCHAIN_FILE=${_toolchain}
    -DPROBE_PREFIX_PATH=${_prefix}
    -D${package}_DIR=${${package}_DIR}
    -DPROBE_PACKAGE=${package} -DPROBE_TARGET=${target})
  file(SHA1 ${PROJECT_SOURCE_DIR}/cmake/probe/${package}.cpp _source)
  string(SHA1 _key "${_flags};${_source}")
  string(SUBSTRING "${_key}" 0 12 _key)
  set(_cache VORLANE_FITS_${package}_${_key})
  if(NOT DEFINED ${_cache})
    try_compile(_fits PROJECT VorlaneProbe
                SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/probe
                BINARY_DIR ${PROJECT_BINARY_DIR}/CMakeFiles/probe-${package}
                CMAKE_FLAGS ${_flags}
                NO_CACHE OUTPUT_VARIABLE _log)
    set(${_cache} ${_fits} CACHE INTERNAL "installed ${package} links with this build")
    if(NOT _fits)
      file(WRITE ${PROJECT_BINARY_DIR}/CMakeFiles/probe-${package}.log "${_log}")
    endif()
  endif()
  set(${var} ${${_cache}} PARENT_SCOPE)
endfunction()

# vorlane_use_gtest(): makes GTest::gtest and GTest::gtest_main available in
# the calling directory.
function(vorlane_use_gtest)
  vorlane_installed_fits(_fits GTest GTest::gtest_main)
  if(_fits)
    find_package(GTest REQUIRED)
    return()
  endif()
  if(NOT EXISTS ${VORLANE_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR
      "No GoogleTest that links with this build (see "
      "${PROJECT_BINARY_DIR}/CMakeFiles/probe-GTest.log), and no source tree at "
      "VORLANE_GTEST_SOURCE_DIR=${VORLANE_GTEST_SOURCE_DIR}: install Debian's "
      "googletest package, name a GoogleTest source tree, or configure with "
      "-DVORLANE_BUILD_TESTS=OFF.")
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

# vorlane_bench_fits(<var>): TRUE when the installed Google Benchmark links
# with this build; otherwise says why the benchmarks are left out.
function(vorlane_bench_fits var)
  vorlane_installed_fits(_fits benchmark benchmark::benchmark_main)
  if(NOT _fits)
    message(WARNING
      "Benchmarks are not built: no Google Benchmark that links with this "
      "build's compiler, flags and target (see "
      "${PROJECT_BINARY_DIR}/CMakeFiles/probe-benchmark.log). Install one built "
      "for it, or configure with -DVORLANE_BUILD_BENCH=OFF to silence this.")
  endif()
  set(${var} ${_fits} PARENT_SCOPE)
endfunction()
