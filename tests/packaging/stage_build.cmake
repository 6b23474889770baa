# Makes the Debian packages the way a packager does, with scripts/package,
# in a folder of its own (WORK_DIR/build) and with the main build's
# compiler, flags and toolchain.  The stage and package checks use them.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(ENV{BUILD_DIR} ${WORK_DIR}/build)
set(ENV{VORLANE_SKIP_DEPS} 1)
set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} 2)
build_tool_args(tools)
run(${SOURCE_DIR}/scripts/package ${tools})
