# vorlane_library(<target> <export-name> <sources...>): a static archive of
# the given source files (most modules are one file; the reader is three),
# reachable in the tree as Vorlane::<export-name> and installed under the
# same name.  Headers are included by their path from the repository root,
# so the root is the include directory, and so is the folder of generated
# headers (core/runtime/vorlversion.h) in the build tree.  The archives are
# position-independent, so that a solver core built as a shared library can
# take them in.
set(VORLANE_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
function(vorlane_library target export_name)
  add_library(${target} STATIC ${ARGN})
  add_library(Vorlane::${export_name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name}
                        OUTPUT_NAME vorlane_${export_name}
                        POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${VORLANE_GENERATED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vorlane>)
  set_property(GLOBAL APPEND PROPERTY VORLANE_EXPORTED_TARGETS ${target})
endfunction()

# The release as numbers a program can test at compile time; the same
# version as the CMake package and the pkg-config files.
configure_file(${PROJECT_SOURCE_DIR}/core/runtime/vorlversion.h.in
               ${VORLANE_GENERATED_INCLUDE_DIR}/core/runtime/vorlversion.h @ONLY)
