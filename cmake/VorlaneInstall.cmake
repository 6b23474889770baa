# Installation and packaging.  Every path comes from GNUInstallDirs:
# archives in LIBDIR, headers at their repository-relative paths under
# INCLUDEDIR/vorlane, the CMake package in LIBDIR/cmake/Vorlane, three
# pkg-config files in LIBDIR/pkgconfig, the manual page in MANDIR/man1, and
# the licence, README, changelog, docs/ and the example programs in DOCDIR.
# Nothing installed holds the install prefix: the CMake package and the
# pkg-config files find it from where they lie, so a staged (DESTDIR) tree,
# a copy moved elsewhere and the prefix itself all work.  `cpack -G DEB`
# turns the same tree into a Debian package.
include(CMakePackageConfigHelpers)

# Distributions name the documentation folder after the package, in lower
# case; a folder the builder chose is kept.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vorlane)
endif()

get_property(_vorlane_targets GLOBAL PROPERTY VORLANE_EXPORTED_TARGETS)
# The archives are C++ inside.  A project that enables only C links with the
# C compiler, which leaves out the C++ runtime, so for such a link the
# installed targets with a C interface name it (as vorlane.pc does).
foreach(_t vorlane_core vorlane_satbanner vorlane_host)
  set_property(TARGET ${_t} APPEND PROPERTY INTERFACE_LINK_LIBRARIES
               "$<INSTALL_INTERFACE:$<$<LINK_LANGUAGE:C>:stdc++>>")
endforeach()
install(TARGETS ${_vorlane_targets} EXPORT VorlaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorlane)
install(DIRECTORY core frontend2 satbanner host q9host
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorlane
        FILES_MATCHING PATTERN "*.h"
        # The reader's byte source and block walk are its own internals.
        PATTERN "vorlfmt_source.h" EXCLUDE PATTERN "vorlfmt_walk.h" EXCLUDE)

# --- CMake package -------------------------------------------------------
# Before 1.0 a minor release may change the interface, so a request for 0.2
# accepts 0.2.x only.
set(_vorlane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vorlane)
install(EXPORT VorlaneTargets NAMESPACE Vorlane:: DESTINATION ${_vorlane_cmake_dir})
configure_package_config_file(cmake/VorlaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfig.cmake
  INSTALL_DESTINATION ${_vorlane_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfigVersion.cmake
        DESTINATION ${_vorlane_cmake_dir})

# --- pkg-config files ----------------------------------------------------
# The prefix is ${pcfiledir} followed by one ".." per folder of
# LIBDIR/pkgconfig (three for lib/x86_64-linux-gnu/pkgconfig).  Only an
# absolute LIBDIR or INCLUDEDIR, which no move can follow, is written as is.
function(_vorlane_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORLANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _up "/root/${_pc_dir}" "/root")
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(VORLANE_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
_vorlane_pc_path(VORLANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
_vorlane_pc_path(VORLANE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/vorlane")
foreach(_pc vorlane vorlane-frontend2 vorlane-satbanner)
  configure_file(cmake/${_pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${_pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_pc}.pc DESTINATION ${_pc_dir})
endforeach()

# --- manual page and documents -------------------------------------------
install(FILES tools/vorl2horn/vorl2horn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
file(GLOB _vorlane_examples CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/examples/*.c ${PROJECT_SOURCE_DIR}/examples/*.vorl)
install(FILES ${_vorlane_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# --- Debian package ------------------------------------------------------
# One package with everything above, installed under /usr.  The step in
# VorlaneDebian.cmake runs on the staged tree before it is packed: Debian
# wants the manual page compressed and the licence named "copyright".
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlane)
set(CPACK_PACKAGE_VENDOR "The Vorlane developers")
set(CPACK_PACKAGE_CONTACT "The Vorlane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "VORL model checker and support libraries of the Vorlane solver")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "vorl2horn checks word-level model files in the line-oriented VORL format."
  "The static archives, headers, CMake package and pkg-config files are the"
  "support modules of the Vorlane solver core (memory manager, hash tables,"
  "sorts, expression iterators, model lists, API trace), the front-end"
  "modules of the second solver and the SAT back end's banner, for linking"
  "with a solver core.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# gzip compresses API traces; the C and C++ libraries come from the
# program's own dependencies when dpkg-shlibdeps is there to read them.
find_program(VORLANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(VORLANE_DPKG_SHLIBDEPS)
if(VORLANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "gzip")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, gzip")
endif()
set(CPACK_VORLANE_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_VORLANE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VorlaneDebian.cmake)
include(CPack)
