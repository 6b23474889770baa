# Installs the project's build (BUILD_DIR) into a scratch prefix, builds the
# consumers against it through CMake and through pkg-config, checks the
# package's version and components, then moves the whole tree elsewhere and
# builds the consumers again from the new place.  STANDINS tells whether the
# build installs the stand-in cores.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
installed_files(files lib)
if(STANDINS)
  standin_files(standin lib)
  list(APPEND files ${standin})
endif()
expect_files(${prefix} ${files})
file(GLOB_RECURSE private ${prefix}/include/*.hpp)
if(private)
  message(FATAL_ERROR "private headers installed: ${private}")
endif()
expect_figures(${prefix}/share/doc/vorlane)
expect_doc_links(${prefix}/share/doc/vorlane)
expect_man_version(${prefix}/share/man/man1/vorl2horn.1)
expect_no_text(${prefix} ${prefix})
expect_include_dirs_once(${prefix}/lib/cmake/Vorlane)

cmake_consumer(cmake-prefix ${prefix} ${prefix} ${STANDINS})
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
pc_consumers(pc-prefix ${prefix}/include/vorlane ${STANDINS})
version_and_component_probes(${prefix})

# Relocated: the same tree two levels deeper under another name; the old
# place is gone, so nothing can be found there any more.
set(moved ${WORK_DIR}/elsewhere/deeper/vorlane)
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere/deeper)
file(RENAME ${prefix} ${moved})
cmake_consumer(cmake-moved ${moved} ${moved} ${STANDINS})
set(ENV{PKG_CONFIG_PATH} ${moved}/lib/pkgconfig)
pc_consumers(pc-moved ${moved}/include/vorlane ${STANDINS})
run_target(${moved}/bin/vorl2horn ${SOURCE_DIR}/examples/counter.vorl)
