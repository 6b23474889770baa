# Debian packages, as a distribution ships them: `vorl2horn` (the tool and
# its manual page) and `libvorlane-dev` (everything of the "dev" install
# component), both under /usr; the stand-ins go into neither.  scripts/package
# configures a /usr build and runs cpack.  VorlaneDebian.cmake runs on each
# staged package tree before it is packed (see there).

# The Debian architecture of the target: the host's, or for a cross build
# the one dpkg-architecture gives for the compiler's GNU triplet.
function(_vorlane_deb_architecture out)
  set(arch "")
  find_program(VORLANE_DPKG_ARCHITECTURE dpkg-architecture)
  mark_as_advanced(VORLANE_DPKG_ARCHITECTURE)
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(VORLANE_DPKG_ARCHITECTURE AND triplet)
      execute_process(COMMAND ${VORLANE_DPKG_ARCHITECTURE} -t ${triplet} -qDEB_HOST_ARCH
                      OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(arch STREQUAL "")
      message(FATAL_ERROR "no Debian architecture for the target '${triplet}'"
                          " (dpkg-architecture is in dpkg-dev)")
    endif()
  elseif(VORLANE_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${VORLANE_DPKG_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(${out} "${arch}" PARENT_SCOPE)
endfunction()

# A packager names themselves the Debian way (DEBFULLNAME, DEBEMAIL) or in
# VORLANE_PACKAGE_MAINTAINER; without either the field names the project's
# developers at an address that cannot be anyone's.
set(_maintainer "The Vorlane developers <vorlane-developers@vorlane.invalid>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(_maintainer "$ENV{DEBEMAIL}")
  endif()
endif()
set(VORLANE_PACKAGE_MAINTAINER "${_maintainer}" CACHE STRING
    "Maintainer field of the Debian packages (default: DEBFULLNAME <DEBEMAIL>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlane)
set(CPACK_PACKAGE_VENDOR "The Vorlane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed as into /usr with DESTDIR set, so that what is installed sees
# the prefix /usr (the pkg-config files write it).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE vorlane)
set(CPACK_COMPONENTS_ALL vorl2horn dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
_vorlane_deb_architecture(VORLANE_DEB_ARCHITECTURE)
if(VORLANE_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VORLANE_DEB_ARCHITECTURE})
endif()

set(CPACK_DEBIAN_VORL2HORN_PACKAGE_NAME vorl2horn)
set(CPACK_DEBIAN_VORL2HORN_PACKAGE_SECTION devel)
string(JOIN "\n" CPACK_DEBIAN_VORL2HORN_DESCRIPTION
  "checker for word-level model files in the VORL format"
  "vorl2horn reads a model file in the line-oriented VORL format, or standard"
  "input, and either ends silently with status 0 or reports the first syntax"
  "error with its line and column.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvorlane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
string(JOIN "\n" CPACK_DEBIAN_DEV_DESCRIPTION
  "support libraries of the Vorlane solver core (development files)"
  "Static archives, headers, a CMake package and pkg-config files of the"
  "support modules of the Vorlane solver core (memory manager, hash tables,"
  "sorts, expression iterators, model lists, API trace), the front-end"
  "modules of the second solver and the SAT back end's banner, for linking"
  "with a solver core; with the API overview and example programs.")

# The tool's dependencies come from its binary through dpkg-shlibdeps, which
# reads only binaries of the machine it runs on; a cross-built tool names
# the C and C++ runtimes of its target by package.  The archives of the dev
# package need nothing at install time.
find_program(VORLANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(VORLANE_DPKG_SHLIBDEPS)
if(VORLANE_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_VORL2HORN_PACKAGE_SHLIBDEPS ON)
elseif(VORLANE_CXX_RUNTIME STREQUAL "c++")
  set(CPACK_DEBIAN_VORL2HORN_PACKAGE_DEPENDS "libc6, libc++1, libc++abi1")
else()
  set(CPACK_DEBIAN_VORL2HORN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

# What the staging step needs to know of this build.
set(CPACK_VORLANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VORLANE_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_VORLANE_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_VORLANE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_VORLANE_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VorlaneDebian.cmake)
include(CPack)
