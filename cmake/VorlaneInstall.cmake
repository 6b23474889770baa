# Installation.  Every path comes from GNUInstallDirs:
# archives in LIBDIR, headers at their repository-relative paths under
# INCLUDEDIR/vorlane, the CMake package in LIBDIR/cmake/Vorlane, three
# pkg-config files in LIBDIR/pkgconfig, the manual page in MANDIR/man1, and
# the licence, README, changelog, docs/ with its figures and the example
# programs in DOCDIR.  The CMake package finds the install prefix from where
# it lies, and so do the pkg-config files except in /usr and /usr/local
# (see there), so a staged (DESTDIR) tree, a copy moved elsewhere and the
# prefix itself all work.
#
# Three install components: "vorl2horn" (the tool and its manual page),
# "dev" (everything a program linking the libraries needs) and "standins"
# (the stand-in cores, installed only with VORLANE_STANDINS).  The Debian
# packages (debian/) install everything of a /usr build without the
# stand-ins and split it by paths; the stand-ins are test material and go
# into no package.
include(CMakePackageConfigHelpers)

# Distributions name the documentation folder after the package, in lower
# case; a folder the builder chose is kept.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vorlane)
endif()

# The C++ runtime the archives were compiled against: a C program linking
# them must name it (libc++ under clang's -stdlib=libc++, else libstdc++).
# The check is quiet: its "Failed" is the usual answer, not a fault.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#include <version>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() { return 0; }" VORLANE_CXX_IS_LIBCXX)
unset(CMAKE_REQUIRED_QUIET)
if(VORLANE_CXX_IS_LIBCXX)
  set(VORLANE_CXX_RUNTIME c++)
else()
  set(VORLANE_CXX_RUNTIME stdc++)
endif()

get_property(_vorlane_targets GLOBAL PROPERTY VORLANE_EXPORTED_TARGETS)
set(_vorlane_standins vorlane_host vorlane_q9host)
list(REMOVE_ITEM _vorlane_targets ${_vorlane_standins})
# The archives are C++ inside.  A project that enables only C links with the
# C compiler, which leaves out the C++ runtime, so for such a link the
# targets with a C interface name it (as vorlane.pc does), installed and in
# the build tree alike: a subproject consumer may enable only C too.
foreach(_t vorlane_core vorlane_satbanner vorlane_host)
  set_property(TARGET ${_t} APPEND PROPERTY INTERFACE_LINK_LIBRARIES
               "$<$<LINK_LANGUAGE:C>:${VORLANE_CXX_RUNTIME}>")
endforeach()
set(_vorlane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vorlane)
set(_vorlane_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/vorlane)

# Headers ending in .h are the interface and installed; those ending in
# .hpp are a module's own and never installed.
function(_vorlane_install_headers component)
  install(DIRECTORY ${ARGN} DESTINATION ${_vorlane_include_dir} COMPONENT ${component}
          FILES_MATCHING PATTERN "*.h")
endfunction()

install(TARGETS ${_vorlane_targets} EXPORT VorlaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
_vorlane_install_headers(dev core frontend2 satbanner)
install(FILES ${VORLANE_GENERATED_INCLUDE_DIR}/core/runtime/vorlversion.h
        DESTINATION ${_vorlane_include_dir}/core/runtime COMPONENT dev)
install(EXPORT VorlaneTargets NAMESPACE Vorlane:: DESTINATION ${_vorlane_cmake_dir}
        COMPONENT dev)
if(VORLANE_STANDINS)
  install(TARGETS ${_vorlane_standins} EXPORT VorlaneStandinTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standins)
  _vorlane_install_headers(standins host q9host)
  install(EXPORT VorlaneStandinTargets NAMESPACE Vorlane:: DESTINATION ${_vorlane_cmake_dir}
          COMPONENT standins)
endif()

# --- CMake package -------------------------------------------------------
# Before 1.0 a minor release may change the interface, so a request for 0.4
# accepts 0.4.x only.
configure_package_config_file(cmake/VorlaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfig.cmake
  INSTALL_DESTINATION ${_vorlane_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfigVersion.cmake
        DESTINATION ${_vorlane_cmake_dir} COMPONENT dev)

# --- pkg-config files ----------------------------------------------------
# Written at install time, once each, for the prefix installed into (see
# VorlanePkgConfig.cmake.in).  Only an absolute LIBDIR or INCLUDEDIR, which
# no move can follow, is written as is.
function(_vorlane_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
_vorlane_pc_path(VORLANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
_vorlane_pc_path(VORLANE_PC_INCLUDEDIR "${_vorlane_include_dir}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(_pc_relocatable "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _up "/root/${_pc_dir}" "/root")
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(_pc_relocatable "\${pcfiledir}/${_up}")
endif()
configure_file(cmake/VorlanePkgConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/VorlanePkgConfig.cmake
               @ONLY)
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/VorlanePkgConfig.cmake COMPONENT dev)

# --- the tool, its manual page and the documents -------------------------
# Like the stand-ins, the tool is installed only where it is built by default.
if(VORLANE_BUILD_TOOL)
  install(TARGETS vorl2horn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vorl2horn)
  install(FILES tools/vorl2horn/vorl2horn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT vorl2horn)
endif()
install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
# The pages and the figures they show; nothing else of docs/ is installed.
file(GLOB _vorlane_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
file(GLOB _vorlane_figures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/img/*.svg)
install(FILES ${_vorlane_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT dev)
install(FILES ${_vorlane_figures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/img COMPONENT dev)
file(GLOB _vorlane_examples CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/examples/*.c ${PROJECT_SOURCE_DIR}/examples/*.vorl)
install(FILES ${_vorlane_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
