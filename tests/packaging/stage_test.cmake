# The /usr layout installed into a stage through DESTDIR (stage_build.cmake):
# the multiarch library folder, consumers built through CMake with
# CMAKE_PREFIX_PATH pointing into the stage and through pkg-config with
# PKG_CONFIG_SYSROOT_DIR and PKG_CONFIG_PATH, and the version check.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(stage ${STAGE_DIR}/stage)
set(usr ${stage}/usr)
multiarch_libdir(libdir)
installed_files(files ${libdir})
expect_files(${usr} ${files})
expect_no_text(${usr} ${stage})

file(REMOVE_RECURSE ${WORK_DIR})
cmake_consumer(cmake-stage ${usr} ${usr})
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${stage})
set(ENV{PKG_CONFIG_PATH} ${usr}/${libdir}/pkgconfig)
pc_consumers(pc-stage ${usr}/include/vorlane)
version_and_component_probes(${usr})
