# The banner's build data on real checkouts: copies of the source tree made
# into git repositories, configured, then built up to the data header only
# (the target vorlane_satbanner_data).  It shows that
#   - two clones of one commit at two different paths, built with
#     SOURCE_DATE_EPOCH and a Debian build's prefix-map options, give the
#     same header byte for byte: the commit, its date and SOURCE_DATE_EPOCH
#     as the compile date, in UTC and the C locale, and no build path;
#   - a build that changes nothing leaves the header as it was, compile
#     date included;
#   - a new commit reconfigures nothing, and the next build writes its
#     revision and date;
#   - a copy without history of its own, inside another checkout, gives
#     forty zeros and its compile date as the release date.
# Arguments: SOURCE_DIR, WORK_DIR (emptied first), GEN, CC, CXX, CXX_FLAGS,
# TOOLCHAIN (may be empty).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/scripts.cmake)
find_program(GIT git)
if(NOT GIT)
  message("SKIP: no git to make the checkouts with")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
set(EPOCH 1700000000)
set(EPOCH_DATE "Tue Nov 14 22:13:20 UTC 2023")
set(COMMIT_TIME 1690000000)
set(COMMIT_DATE "Sat Jul 22 04:26:40 UTC 2023")
# Fixed identity and commit time, whatever the machine's git configuration.
set(ENV{GIT_AUTHOR_NAME} "Build data test")
set(ENV{GIT_AUTHOR_EMAIL} "test@vorlane.invalid")
set(ENV{GIT_COMMITTER_NAME} "Build data test")
set(ENV{GIT_COMMITTER_EMAIL} "test@vorlane.invalid")
set(ENV{GIT_AUTHOR_DATE} "@${COMMIT_TIME} +0000")
set(ENV{GIT_COMMITTER_DATE} "@${COMMIT_TIME} +0000")
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(ENV{GIT_CONFIG_GLOBAL} /dev/null)

# configure(<source>): configures <source>/build as a Debian build would,
# with the folder's own prefix-map options; only the libraries.
function(configure src)
  set(args -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
      "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -ffile-prefix-map=${src}=. -fdebug-prefix-map=${src}=/usr/src/vorlane"
      -DVORLANE_BUILD_TESTS=OFF -DVORLANE_BUILD_BENCH=OFF -DVORLANE_BUILD_EXAMPLES=OFF
      -DVORLANE_BUILD_PACKAGING_TESTS=OFF -DVORLANE_BUILD_FUZZ=OFF)
  if(TOOLCHAIN)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  endif()
  run(${CMAKE_COMMAND} -S ${src} -B ${src}/build -G ${GEN} ${args})
endfunction()

# build_data(<source> <header var> <output var> [<environment settings>]):
# builds the data target and reads the header; SOURCE_DATE_EPOCH is unset
# unless the settings give it.
function(build_data src header_var output_var)
  capture(said ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH ${ARGN}
      ${CMAKE_COMMAND} --build ${src}/build --target vorlane_satbanner_data)
  file(READ ${src}/build/satbanner/rvkbuild.h header)
  set(${header_var} "${header}" PARENT_SCOPE)
  set(${output_var} "${said}" PARENT_SCOPE)
endfunction()

# expect_item(<header> <name> <value>): RVK_<name> is "<value>".
function(expect_item header name value)
  if(NOT header MATCHES "#define RVK_${name} \"([^\n]*)\"\n")
    message(FATAL_ERROR "no RVK_${name} in:\n${header}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL value)
    message(FATAL_ERROR "RVK_${name} is \"${CMAKE_MATCH_1}\", not \"${value}\"")
  endif()
endfunction()

function(item_of header name out)
  string(REGEX MATCH "#define RVK_${name} \"([^\n]*)\"\n" _ "${header}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# --- two clones of one commit, at two paths ------------------------------
set(a ${WORK_DIR}/a/vorlane)
set(b ${WORK_DIR}/second/place/vorlane)
copy_sources(${a})
run(${GIT} -C ${a} init -q)
run(${GIT} -C ${a} add -A)
run(${GIT} -C ${a} commit -q -m "first")
capture(commit ${GIT} -C ${a} rev-parse HEAD)
run(${GIT} clone -q ${a} ${b})
foreach(src ${a} ${b})
  configure(${src})
  build_data(${src} header_${src} _ SOURCE_DATE_EPOCH=${EPOCH} LC_ALL=de_DE.UTF-8 TZ=Asia/Tokyo)
endforeach()
set(ha "${header_${a}}")
if(NOT ha STREQUAL header_${b})
  message(FATAL_ERROR "two clones of one commit give two headers:\n${ha}\n--\n${header_${b}}")
endif()
expect_item("${ha}" REVISION "${commit}")
expect_item("${ha}" RELEASED "${COMMIT_DATE}")
expect_item("${ha}" COMPILED "${EPOCH_DATE}")
foreach(path ${WORK_DIR} prefix-map)
  string(FIND "${ha}" "${path}" at)
  if(at GREATER -1)
    message(FATAL_ERROR "the header names '${path}':\n${ha}")
  endif()
endforeach()

# --- without SOURCE_DATE_EPOCH: an unchanged build keeps the header --------
build_data(${a} first _)
item_of("${first}" COMPILED compiled)
if(compiled STREQUAL EPOCH_DATE)
  message(FATAL_ERROR "without SOURCE_DATE_EPOCH the compile date stays ${EPOCH_DATE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
build_data(${a} again _)
if(NOT again STREQUAL first)
  message(FATAL_ERROR "a build that changes nothing rewrote the header:\n${first}\n--\n${again}")
endif()

# --- a new commit: no configure, a new revision at the next build ---------
set(ENV{GIT_COMMITTER_DATE} "@${EPOCH} +0000")
run(${GIT} -C ${a} commit -q --allow-empty -m "second")
capture(second ${GIT} -C ${a} rev-parse HEAD)
build_data(${a} after said)
if(said MATCHES "Re-running CMake|Configuring done")
  message(FATAL_ERROR "a commit made the build configure again:\n${said}")
endif()
expect_item("${after}" REVISION "${second}")
item_of("${after}" RELEASED released)
if(released STREQUAL COMMIT_DATE)
  message(FATAL_ERROR "the release date is still the first commit's: ${released}")
endif()

# --- a copy without history, inside another checkout ---------------------
set(c ${a}/vendored/vorlane)
copy_sources(${c})
configure(${c})
build_data(${c} vendored _)
expect_item("${vendored}" REVISION "0000000000000000000000000000000000000000")
item_of("${vendored}" COMPILED compiled)
expect_item("${vendored}" RELEASED "${compiled}")
