# Helpers shared by the packaging checks (the -P scripts here), which each
# prove one promise of the installed or packaged tree.  Every
# script gets SOURCE_DIR (the project), WORK_DIR (its scratch folder, emptied
# first), GEN (the generator), VERSION (the project version), MULTIARCH (the
# target's multiarch name, if any) and the main build's tools: CC, CXX, its
# C_FLAGS, CXX_FLAGS and LINK_FLAGS, TOOLCHAIN (its toolchain file, if any)
# and EMULATOR (what runs the target's programs, blank-separated, if any).
# EXTRA_FLAGS (e.g. the sanitizers) go to the consumers only.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/scripts.cmake)
set(CONSUMER ${CMAKE_CURRENT_LIST_DIR}/consumer)
foreach(_v C_FLAGS CXX_FLAGS LINK_FLAGS EXTRA_FLAGS EMULATOR)
  separate_arguments(${_v} UNIX_COMMAND "${${_v}}")
endforeach()
list(APPEND C_FLAGS ${EXTRA_FLAGS})
list(APPEND CXX_FLAGS ${EXTRA_FLAGS})
list(APPEND LINK_FLAGS ${EXTRA_FLAGS})

# The compiler, flags and toolchain of the main build, for a nested
# configure step.
function(build_tool_args out)
  list(JOIN C_FLAGS " " c)
  list(JOIN CXX_FLAGS " " cxx)
  list(JOIN LINK_FLAGS " " link)
  set(args -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
      "-DCMAKE_C_FLAGS=${c}" "-DCMAKE_CXX_FLAGS=${cxx}" "-DCMAKE_EXE_LINKER_FLAGS=${link}")
  if(TOOLCHAIN)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  endif()
  set(${out} ${args} PARENT_SCOPE)
endfunction()

# run_target(<program> <arguments...>): runs a program built for the
# target, through the emulator when there is one.
function(run_target)
  run(${EMULATOR} ${ARGN})
endfunction()

# deb_architecture(<out>): the Debian architecture of the target, the one
# whose multiarch name is MULTIARCH, else the host's.
function(deb_architecture out)
  if(MULTIARCH)
    capture(arch dpkg-architecture -t ${MULTIARCH} -qDEB_HOST_ARCH)
  else()
    capture(arch dpkg --print-architecture)
  endif()
  set(${out} ${arch} PARENT_SCOPE)
endfunction()

# expect_tree(<root> <libdir> <docdir> <STANDINS: ON or OFF>): the installed
# tree below <root> (a prefix, or /usr of a stage) holds the tool, the
# headers, archives, CMake package, .pc files, manual page (gzipped or not)
# and documents, with LIBDIR and DOCDIR below <root>; the stand-ins' files
# exactly when STANDINS is on; no private (.hpp) header; and names <root>
# in none of its CMake and pkg-config files, so that it can move.
function(expect_tree root libdir docdir standins)
  set(files bin/vorl2horn
      include/vorlane/core/input/vorlfmt.h include/vorlane/core/runtime/vorlmem.h
      include/vorlane/core/runtime/vorlversion.h
      include/vorlane/frontend2/debug.h include/vorlane/satbanner/rvkbnr.h
      ${libdir}/libvorlane_core.a ${libdir}/libvorlane_frontend2.a
      ${libdir}/libvorlane_satbanner.a
      ${libdir}/cmake/Vorlane/VorlaneConfig.cmake
      ${libdir}/cmake/Vorlane/VorlaneConfigVersion.cmake
      ${libdir}/cmake/Vorlane/VorlaneTargets.cmake
      ${libdir}/pkgconfig/vorlane.pc ${libdir}/pkgconfig/vorlane-frontend2.pc
      ${libdir}/pkgconfig/vorlane-satbanner.pc
      ${docdir}/README.md ${docdir}/CHANGELOG.md ${docdir}/docs/api.md
      ${docdir}/examples/hash_table.c)
  set(standin_files include/vorlane/host/vorlhost.h include/vorlane/q9host/q9host.h
      ${libdir}/libvorlane_host.a ${libdir}/libvorlane_q9host.a
      ${libdir}/cmake/Vorlane/VorlaneStandinTargets.cmake)
  if(standins)
    list(APPEND files ${standin_files})
  else()
    foreach(f ${standin_files})
      if(EXISTS ${root}/${f})
        message(FATAL_ERROR "the stand-in file ${root}/${f} is installed")
      endif()
    endforeach()
  endif()
  foreach(f ${files})
    if(NOT EXISTS ${root}/${f})
      message(FATAL_ERROR "not installed: ${root}/${f}")
    endif()
  endforeach()
  if(NOT EXISTS ${root}/share/man/man1/vorl2horn.1 AND NOT EXISTS ${root}/share/man/man1/vorl2horn.1.gz)
    message(FATAL_ERROR "no manual page in ${root}/share/man/man1")
  endif()
  file(GLOB_RECURSE private ${root}/include/*.hpp)
  if(private)
    message(FATAL_ERROR "private headers installed: ${private}")
  endif()
  expect_doc_links(${root}/${docdir})
  file(GLOB_RECURSE meta ${root}/*.cmake ${root}/*.pc)
  foreach(f ${meta})
    file(READ ${f} content)
    string(FIND "${content}" "${root}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${f} names ${root}")
    endif()
  endforeach()
endfunction()

# expect_doc_links(<docdir>): every relative link of every page installed
# below <docdir> (to a figure, a page, a program or a file) leads to a file
# installed there; a link to a place on the web or within its page is not
# checked.
function(expect_doc_links docdir)
  file(GLOB_RECURSE pages ${docdir}/*.md)
  if(NOT pages)
    message(FATAL_ERROR "no page installed in ${docdir}")
  endif()
  foreach(page ${pages})
    get_filename_component(dir ${page} DIRECTORY)
    file(READ ${page} text)
    # A bracket left open would join list items, so the link marks become
    # plain text first.
    string(REPLACE "](" "@LINK@" text "${text}")
    string(REPLACE "[" "" text "${text}")
    string(REPLACE "]" "" text "${text}")
    string(REGEX MATCHALL "@LINK@[^)# ;]+" links "${text}")
    foreach(link ${links})
      string(REPLACE "@LINK@" "" target "${link}")
      if(NOT target MATCHES "^[a-z]+:" AND NOT EXISTS ${dir}/${target})
        message(FATAL_ERROR "${page} links ${target}, not installed beside it")
      endif()
    endforeach()
  endforeach()
endfunction()

# expect_man_version(<manual page>): the page's title line names this release.
function(expect_man_version page)
  file(STRINGS ${page} th REGEX "^\\.TH ")
  if(NOT th MATCHES "\"Vorlane ${VERSION}\"")
    message(FATAL_ERROR "${page}: '${th}' does not name Vorlane ${VERSION}")
  endif()
endfunction()

# cmake_consumer(<name> <package root> <CMAKE_PREFIX_PATH> <STANDINS: ON or
# OFF>): configures, builds and runs the consumer project and its C-only
# twin; the package must come from below <package root>.  A cross build
# finds packages below its target root only, so <package root> is added to
# the roots.
function(cmake_consumer name root prefix_path standins)
  set(build ${WORK_DIR}/${name})
  build_tool_args(tools)
  list(JOIN EXTRA_FLAGS " " extra)
  set(args -G ${GEN} -DCMAKE_PREFIX_PATH=${prefix_path} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
      ${tools} -DEXPECTED_DIR=${root} -DEXPECTED_VERSION=${VERSION} -DSTANDINS=${standins})
  if(TOOLCHAIN)
    list(APPEND args -DCMAKE_FIND_ROOT_PATH=${root})
  endif()
  run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${build} ${args})
  run(${CMAKE_COMMAND} --build ${build})
  run_target(${build}/c_consumer)
  run_target(${build}/c_shared_consumer)
  run_target(${build}/cxx_consumer)
  run(${CMAKE_COMMAND} -S ${CONSUMER}/c-only -B ${build}-c-only ${args})
  run(${CMAKE_COMMAND} --build ${build}-c-only)
  run_target(${build}-c-only/c_only_consumer)
endfunction()

# pc_consumers(<name> <expected include dir> <STANDINS: ON or OFF>): builds
# and runs the consumer programs with the flags pkg-config gives for all
# three files, in the environment the caller set (PKG_CONFIG_PATH,
# PKG_CONFIG_SYSROOT_DIR).  The version header must name the version the
# .pc files give.  The stand-in cores have no .pc file: they come from the
# same folder.
function(pc_consumers name include_dir standins)
  find_program(PKG_CONFIG pkg-config REQUIRED)
  foreach(pc vorlane vorlane-frontend2 vorlane-satbanner)
    capture(v ${PKG_CONFIG} --modversion ${pc})
    if(NOT v STREQUAL VERSION)
      message(FATAL_ERROR "${pc}.pc says version ${v}, expected ${VERSION}")
    endif()
    # pkg-config writes a blank in a path as "\ ", for a shell to read.
    capture(i ${PKG_CONFIG} --cflags-only-I ${pc})
    separate_arguments(i UNIX_COMMAND "${i}")
    string(REGEX REPLACE "^-I" "" i "${i}")
    file(REAL_PATH "${i}" i)
    file(REAL_PATH "${include_dir}" want)
    if(NOT i STREQUAL want)
      message(FATAL_ERROR "${pc}.pc gives include folder ${i}, expected ${want}")
    endif()
  endforeach()
  set(out ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${out})
  set(version_def "-DEXPECTED_VERSION=\"${v}\"")
  capture(c_flags ${PKG_CONFIG} --cflags --libs vorlane vorlane-satbanner)
  separate_arguments(c_flags UNIX_COMMAND "${c_flags}")
  run(${CC} ${C_FLAGS} ${LINK_FLAGS} -std=c11 -Wall -Wextra -Wpedantic -Werror ${version_def}
      ${CONSUMER}/c_consumer.c -o ${out}/c_consumer ${c_flags})
  run_target(${out}/c_consumer)
  capture(cxx_cflags ${PKG_CONFIG} --cflags vorlane vorlane-frontend2)
  capture(cxx_libs ${PKG_CONFIG} --libs vorlane vorlane-frontend2)
  separate_arguments(cxx_cflags UNIX_COMMAND "${cxx_cflags}")
  separate_arguments(cxx_libs UNIX_COMMAND "${cxx_libs}")
  set(standin_libs "")
  if(standins)
    set(standin_libs -DCONSUMER_STANDINS -lvorlane_host -lvorlane_q9host)
  endif()
  run(${CXX} ${CXX_FLAGS} ${LINK_FLAGS} -std=c++20 -Wall -Wextra -Wpedantic -Werror
      ${version_def} ${cxx_cflags} ${CONSUMER}/cxx_consumer.cpp -o ${out}/cxx_consumer
      -Wl,--start-group ${cxx_libs} ${standin_libs} -Wl,--end-group)
  run_target(${out}/cxx_consumer)
endfunction()

# expect_normalised_pc(): pkg-config prints the include and library folders
# of every .pc file without "." or ".." steps.
function(expect_normalised_pc)
  find_program(PKG_CONFIG pkg-config REQUIRED)
  foreach(pc vorlane vorlane-frontend2 vorlane-satbanner)
    capture(flags ${PKG_CONFIG} --cflags --libs-only-L ${pc})
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(f ${flags})
      string(REGEX REPLACE "^-[IL]" "" path "${f}")
      cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
      if(NOT path STREQUAL normal)
        message(FATAL_ERROR "${pc}.pc gives ${f}, not normalised (${normal})")
      endif()
    endforeach()
  endforeach()
endfunction()

# package_arch_arg(<out>): the argument of scripts/package for the target:
# its Debian architecture for a cross build, else nothing.
function(package_arch_arg out)
  deb_architecture(arch)
  capture(native dpkg --print-architecture)
  set(arg "")
  if(NOT arch STREQUAL native)
    set(arg ${arch})
  endif()
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

# build_packages(<dir> <arch arg>): runs scripts/package into <dir> as a
# packager would, with the distribution's compilers and flags rather than
# this build's.
function(build_packages dir arch_arg)
  foreach(v CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    unset(ENV{${v}})
  endforeach()
  set(ENV{BUILD_DIR} ${dir})
  set(ENV{VORLANE_SKIP_DEPS} 1)
  set(ENV{DEB_BUILD_OPTIONS} parallel=2)
  run(${SOURCE_DIR}/scripts/package ${arch_arg})
endfunction()
