# Proves that the project works as a subproject and builds only what the
# consumer needs.  It is brought into a consumer's build the two usual ways,
# from a copy of the source tree: add_subdirectory and FetchContent (from a local
# folder, no network).  The consumer links Vorlane::core and
# Vorlane::satbanner from a C program, once in a project that enables C and
# C++ and once in one that enables only C, whose link runs through the C
# compiler and so needs the targets to bring the C++ runtime.  Its default
# build must compile only the libraries, vorl2horn and its own program: any
# other object (a test, a benchmark, a stand-in, an example, GoogleTest
# itself) fails the check, and so does any look for GoogleTest or Google
# Benchmark while configuring.  The stand-ins stay targets a consumer
# can build by name.  The copy has no history, so its banner names no
# revision, even inside another project's checkout.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} 2)

set(copy ${WORK_DIR}/vorlane)
copy_sources(${copy})

# consumer(<mode> <languages...>): configures and builds the consumer with
# <mode> (add_subdirectory or FetchContent) in a project enabling
# <languages> and checks what was compiled.
function(consumer mode)
  list(JOIN ARGN " " languages)
  set(dir ${WORK_DIR}/${mode})
  file(MAKE_DIRECTORY ${dir})
  if(mode STREQUAL "add_subdirectory")
    set(bring "add_subdirectory([[${copy}]] vorlane)")
  else()
    set(bring "include(FetchContent)\nFetchContent_Declare(vorlane URL [[${copy}]])\n"
              "FetchContent_MakeAvailable(vorlane)")
  endif()
  file(WRITE ${dir}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(Consumer LANGUAGES ${languages})\n"
       ${bring} "\n"
       "add_executable(consumer [[${CONSUMER}/c_consumer.c]])\n"
       "target_compile_definitions(consumer PRIVATE [[EXPECTED_VERSION=\"${VERSION}\"]])\n"
       "target_link_libraries(consumer PRIVATE Vorlane::core Vorlane::satbanner)\n")
  build_tool_args(tools)
  set(trace ${dir}/trace.txt)
  run(${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${GEN} ${tools}
      --trace-expand --trace-redirect=${trace})
  file(STRINGS ${trace} looks REGEX "find_package\\((GTest|benchmark)|googletest")
  if(looks)
    list(JOIN looks "\n" looks)
    message(FATAL_ERROR "${mode}: configuring looked for a test package:\n${looks}")
  endif()
  run(${CMAKE_COMMAND} --build ${dir}/build)

  file(GLOB_RECURSE objects RELATIVE ${dir}/build ${dir}/build/*.o)
  set(allowed "/(vorlane_core|vorlane_frontend2|vorlane_satbanner|vorl2horn|consumer)\\.dir/")
  set(stray ${objects})
  list(FILTER stray EXCLUDE REGEX "${allowed}")
  if(stray)
    list(JOIN stray "\n" stray)
    message(FATAL_ERROR "${mode}: the default build compiled more than it needs:\n${stray}")
  endif()
  foreach(needed vorlane_core consumer)
    if(NOT objects MATCHES "/${needed}\\.dir/")
      message(FATAL_ERROR "${mode}: no object of ${needed} among:\n${objects}")
    endif()
  endforeach()
  # The copy has no history of its own: the banner gives the fixed revision
  # id, not the commit of a checkout the copy happens to lie in.
  capture(said ${EMULATOR} ${dir}/build/consumer)
  if(NOT said MATCHES " 0000000000000000000000000000000000000000\\)$")
    message(FATAL_ERROR "${mode}: the copy without history reports another revision: ${said}")
  endif()
  set(build ${dir}/build PARENT_SCOPE)
endfunction()

consumer(add_subdirectory C CXX)
run(${CMAKE_COMMAND} --build ${build} --target vorlane_host vorlane_q9host)
consumer(FetchContent C)
