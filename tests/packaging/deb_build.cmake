# Proves that scripts/package makes the Debian packages of this source for
# the target's architecture (the host's, or a cross build's with -a).  It
# runs the script as a packager would, with the distribution's compilers and
# flags (not this build's), into WORK_DIR; the package checks read what it
# leaves there.  Without debhelper, or for a cross build without the
# target's libraries installed as multiarch packages, it skips.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
foreach(tool dpkg-buildpackage dpkg-checkbuilddeps dpkg-architecture dh)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message("SKIP: ${tool} is not installed (scripts/deps package)")
    return()
  endif()
endforeach()
package_arch_arg(arch_arg)
if(arch_arg)
  set(arch ${arch_arg})
  foreach(p crossbuild-essential-${arch} libc6:${arch} libgcc-s1:${arch} libstdc++6:${arch})
    execute_process(COMMAND dpkg -s ${p} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message("SKIP: packages for ${arch} need ${p} (scripts/deps package ${arch})")
      return()
    endif()
  endforeach()
endif()
set(check_arch "")
if(arch_arg)
  set(check_arch -a ${arch})
endif()
execute_process(COMMAND dpkg-checkbuilddeps ${check_arch} WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message("SKIP: build dependencies missing: ${err}")
  return()
endif()

build_packages(${WORK_DIR} "${arch_arg}")
