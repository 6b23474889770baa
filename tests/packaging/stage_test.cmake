# Both Debian packages (stage_build.cmake) unpacked into one staging root,
# as dpkg would install them: the /usr layout with the target's multiarch
# library folder, every figure of the installed performance page, no
# stand-ins; C and C++ consumers built through CMake with CMAKE_PREFIX_PATH
# pointing into the stage and through pkg-config with PKG_CONFIG_SYSROOT_DIR
# and PKG_CONFIG_PATH, the normalised paths pkg-config gives for /usr, and
# the version check.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("SKIP: dpkg-deb is needed to unpack the Debian packages")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
set(stage ${WORK_DIR}/root)
set(usr ${stage}/usr)
file(GLOB debs ${STAGE_DIR}/build/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 2)
  message(FATAL_ERROR "expected the two packages in ${STAGE_DIR}/build, found: ${debs}")
endif()
file(MAKE_DIRECTORY ${stage})
foreach(deb ${debs})
  run(${DPKG_DEB} -x ${deb} ${stage})
endforeach()

multiarch_libdir(libdir)
installed_files(files ${libdir})
list(TRANSFORM files REPLACE "^share/man/man1/vorl2horn.1$" "share/man/man1/vorl2horn.1.gz")
list(TRANSFORM files REPLACE "^share/doc/vorlane/(README.md|docs/|examples/)"
     "share/doc/libvorlane-dev/\\1")
list(FILTER files EXCLUDE REGEX "^share/doc/vorlane/")
expect_files(${usr} ${files})
expect_figures(${usr}/share/doc/libvorlane-dev)
expect_doc_links(${usr}/share/doc/libvorlane-dev)
standin_files(standins ${libdir})
foreach(f ${standins})
  if(EXISTS ${usr}/${f})
    message(FATAL_ERROR "a package holds the stand-in file /usr/${f}")
  endif()
endforeach()
expect_no_text(${usr} ${stage})
expect_include_dirs_once(${usr}/${libdir}/cmake/Vorlane)

cmake_consumer(cmake-stage ${usr} ${usr} OFF)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${stage})
set(ENV{PKG_CONFIG_PATH} ${usr}/${libdir}/pkgconfig)
pc_consumers(pc-stage ${usr}/include/vorlane OFF)
expect_normalised_pc()
version_and_component_probes(${usr})
probe(FAIL "no component 'host'" ${usr} REQUIRED COMPONENTS core host)
