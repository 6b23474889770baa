# Proves that the Debian packages (deb_build.cmake, in DEB_DIR), unpacked
# into one staging root as dpkg would install them, work for consumers.  The
# stage has the /usr layout with the target's multiarch library folder and
# no stand-ins; C and C++ consumers build and run through CMake with
# CMAKE_PREFIX_PATH pointing into the stage and through pkg-config with
# PKG_CONFIG_SYSROOT_DIR and PKG_CONFIG_PATH, whose paths for /usr are
# plain; and the CMake package takes this minor release only.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(GLOB debs ${DEB_DIR}/vorl2horn_*.deb ${DEB_DIR}/libvorlane-dev_*.deb)
if(NOT debs)
  message("SKIP: no packages were made (see packaging.deb_build)")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
set(stage ${WORK_DIR}/root)
set(usr ${stage}/usr)
file(MAKE_DIRECTORY ${stage})
foreach(deb ${debs})
  run(dpkg-deb -x ${deb} ${stage})
endforeach()

deb_architecture(arch)
capture(multiarch dpkg-architecture -a ${arch} -qDEB_HOST_MULTIARCH)
set(libdir lib/${multiarch})
expect_tree(${usr} ${libdir} share/doc/libvorlane-dev OFF)

cmake_consumer(cmake-stage ${usr} ${usr} OFF)
# pkg-config garbles a sysroot whose path has a blank, so such a stage is
# reached through a link without one in the temporary folder.
set(sysroot ${stage})
if(stage MATCHES " ")
  string(MD5 id "${stage}")
  set(sysroot /tmp/vorlane-stage-${id})
  if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" MATCHES " ")
    set(sysroot $ENV{TMPDIR}/vorlane-stage-${id})
  endif()
  file(REMOVE ${sysroot})
  file(CREATE_LINK ${stage} ${sysroot} SYMBOLIC)
endif()
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${sysroot})
set(ENV{PKG_CONFIG_PATH} ${sysroot}/usr/${libdir}/pkgconfig)
pc_consumers(pc-stage ${usr}/include/vorlane OFF)
expect_normalised_pc()
if(NOT sysroot STREQUAL stage)
  file(REMOVE ${sysroot})
endif()
