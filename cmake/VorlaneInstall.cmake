# Installation: archives, headers at their repository-relative paths under
# include/vorlane, a CMake package with a version file, and a pkg-config file.
include(CMakePackageConfigHelpers)

get_property(_vorlane_targets GLOBAL PROPERTY VORLANE_EXPORTED_TARGETS)
install(TARGETS ${_vorlane_targets} EXPORT VorlaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorlane)
install(DIRECTORY core frontend2 satbanner host q9host
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorlane
        FILES_MATCHING PATTERN "*.h")

set(_vorlane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vorlane)
install(EXPORT VorlaneTargets NAMESPACE Vorlane:: DESTINATION ${_vorlane_cmake_dir})
configure_package_config_file(cmake/VorlaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfig.cmake
  INSTALL_DESTINATION ${_vorlane_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VorlaneConfigVersion.cmake
        DESTINATION ${_vorlane_cmake_dir})

configure_file(cmake/vorlane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vorlane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorlane.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
