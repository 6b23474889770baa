# The GNU install directories.  GNUInstallDirs gives a build for the /usr
# prefix on Debian the multiarch library folder (lib/x86_64-linux-gnu) only
# when it is not cross-compiling; a cross build for /usr gets its target's
# folder (lib/s390x-linux-gnu) the same way, unless the builder named one.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version
   AND CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$" AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (lib)")
endif()
include(GNUInstallDirs)
