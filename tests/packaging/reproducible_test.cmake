# Proves that the Debian packages are reproducible: a second scripts/package
# run, later and in a folder at another path and depth, gives the same bytes
# as the packages of deb_build.cmake (in DEB_DIR), whose build path, build
# time and revision it must not record.  A difference is shown file by file.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(GLOB debs RELATIVE ${DEB_DIR} ${DEB_DIR}/*.deb)
if(NOT debs)
  message("SKIP: no packages were made (see packaging.deb_build)")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
set(again ${WORK_DIR}/another/place/for/packages)
package_arch_arg(arch_arg)
build_packages(${again} "${arch_arg}")

set(differ "")
foreach(deb ${debs})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DEB_DIR}/${deb} ${again}/${deb}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    # Which files differ, so the cause can be found.
    foreach(side first second)
      file(MAKE_DIRECTORY ${WORK_DIR}/${side}/${deb})
    endforeach()
    run(dpkg-deb -R ${DEB_DIR}/${deb} ${WORK_DIR}/first/${deb})
    run(dpkg-deb -R ${again}/${deb} ${WORK_DIR}/second/${deb})
    file(GLOB_RECURSE files RELATIVE ${WORK_DIR}/first/${deb} ${WORK_DIR}/first/${deb}/*)
    set(changed "")
    foreach(f ${files})
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                      ${WORK_DIR}/first/${deb}/${f} ${WORK_DIR}/second/${deb}/${f} RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        list(APPEND changed ${f})
      endif()
    endforeach()
    list(APPEND differ "${deb}: ${changed}")
  endif()
endforeach()
if(differ)
  list(JOIN differ "\n" differ)
  message(FATAL_ERROR "two builds of one source differ:\n${differ}")
endif()
