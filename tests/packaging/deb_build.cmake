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
deb_architecture(arch)
capture(native dpkg --print-architecture)
set(arch_arg "")
if(NOT arch STREQUAL native)
  set(arch_arg ${arch})
  foreach(p crossbuild-essential-${arch} libc6:${arch} libgcc-s1:${arch} libstdc++6:${arch})
    execute_process(COMMAND dpkg -s ${p} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message("SKIP: packages for ${arch} need ${p} (scripts/deps package ${arch})")
      return()
    endif()
  endforeach()
endif()
execute_process(COMMAND dpkg-checkbuilddeps ${arch_arg} WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message("SKIP: build dependencies missing: ${err}")
  return()
endif()

foreach(v CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
  unset(ENV{${v}})
endforeach()
set(ENV{BUILD_DIR} ${WORK_DIR})
set(ENV{VORLANE_SKIP_DEPS} 1)
set(ENV{DEB_BUILD_OPTIONS} parallel=2)
run(${SOURCE_DIR}/scripts/package ${arch_arg})
