# vorlane_library(<target> <export-name> <sources...>): a static archive with
# one object file per module, reachable in the tree as Vorlane::<export-name>
# and installed under the same name.  Headers are included by their path from
# the repository root, so the root is the include directory.
function(vorlane_library target export_name)
  add_library(${target} STATIC ${ARGN})
  add_library(Vorlane::${export_name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name}
                        OUTPUT_NAME vorlane_${export_name})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vorlane>)
  set_property(GLOBAL APPEND PROPERTY VORLANE_EXPORTED_TARGETS ${target})
endfunction()
