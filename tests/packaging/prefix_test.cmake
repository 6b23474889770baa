# Proves that an install of this build works at its prefix and moved elsewhere.
# It installs the project's build (BUILD_DIR) into a scratch prefix, builds
# the consumers against it through CMake and through pkg-config, checks the
# package's version and components, then moves the whole tree elsewhere and
# builds the consumers again from the new place.  STANDINS tells whether the
# build installs the stand-in cores.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
expect_tree(${prefix} lib share/doc/vorlane ${STANDINS})
expect_man_version(${prefix}/share/man/man1/vorl2horn.1)

cmake_consumer(cmake-prefix ${prefix} ${prefix} ${STANDINS})
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
pc_consumers(pc-prefix ${prefix}/include/vorlane ${STANDINS})

# Relocated: the same tree two levels deeper under another name; the old
# place is gone, so nothing can be found there any more.
set(moved ${WORK_DIR}/elsewhere/deeper/vorlane)
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere/deeper)
file(RENAME ${prefix} ${moved})
cmake_consumer(cmake-moved ${moved} ${moved} ${STANDINS})
set(ENV{PKG_CONFIG_PATH} ${moved}/lib/pkgconfig)
pc_consumers(pc-moved ${moved}/include/vorlane ${STANDINS})
run_target(${moved}/bin/vorl2horn ${SOURCE_DIR}/examples/counter.vorl)
