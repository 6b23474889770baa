# Build-time half of VorlaneBuildData.cmake, run at every build as
#   cmake -DDATA=<header>.cmake -DHEADER=<header> -P VorlaneWriteBuildData.cmake
# It takes the revision, the release and compile dates and the machine,
# adds what the configure fixed in DATA, and writes HEADER only when its
# text changes.
#
# Revision: the checked-out commit, with its commit date as the release
# date; outside a git checkout of this project, forty zeros and the compile
# date.  A copy without its own history (a release archive, a tree vendored
# into another project's repository) lies inside some other checkout or
# none, whose commit is not this source's, so a checkout counts only when
# its top is this project.
#
# Compile date: the time the header was last written, so that a build which
# changes no other item keeps the header, and compiles nothing, instead of
# taking a new date.  When SOURCE_DATE_EPOCH is set (the reproducible-builds
# convention for "the date of the build", which Debian's package builds set)
# the compile date is that time, and both dates are written in UTC in the C
# locale, so that two builds of one commit give the same text.
include(${DATA})

# Output of a command with blanks, tabs and line ends folded to single
# blanks, or `fallback` when it fails or prints nothing.
function(capture out fallback)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${BUILD_DATA_SOURCE_DIR}
                  OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE rc)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    set(text "${fallback}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The date command's default form of `seconds` since the epoch, or of now
# when `seconds` is empty.
function(date_text out seconds)
  if(seconds STREQUAL "")
    capture(text "unknown date" date)
  else()
    capture(text "unknown date" date -d @${seconds})
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commit of this project's own checkout and its commit time in seconds,
# or forty zeros and an empty time.
function(revision rev_out time_out)
  set(rev "0000000000000000000000000000000000000000")
  set(time "")
  if(BUILD_DATA_GIT)
    capture(top "" ${BUILD_DATA_GIT} rev-parse --show-toplevel)
    if(NOT top STREQUAL "")
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${BUILD_DATA_SOURCE_DIR}" src)
      if(top STREQUAL src)
        capture(head "" ${BUILD_DATA_GIT} log -1 --format=%H:%ct HEAD)
        # The banner's revision is 40 digits: a repository of longer ids
        # gives the fixed one.
        if(head MATCHES "^([0-9a-f]+):([0-9]+)$")
          set(id "${CMAKE_MATCH_1}")
          set(seconds "${CMAKE_MATCH_2}")
          string(LENGTH "${id}" length)
          if(length EQUAL 40)
            set(rev "${id}")
            set(time "${seconds}")
          endif()
        endif()
      endif()
    endif()
  endif()
  set(${rev_out} "${rev}" PARENT_SCOPE)
  set(${time_out} "${time}" PARENT_SCOPE)
endfunction()

# The text as a C string literal.
function(c_string out value)
  string(REPLACE "\\" "\\\\" v "${value}")
  string(REPLACE "\"" "\\\"" v "${v}")
  set(${out} "\"${v}\"" PARENT_SCOPE)
endfunction()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch STREQUAL "")
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${epoch}'")
  endif()
  set(ENV{TZ} UTC0)
  set(ENV{LC_ALL} C)
endif()

revision(revision commit_time)
date_text(compiled "${epoch}")
set(released "${compiled}")
if(NOT commit_time STREQUAL "")
  date_text(released "${commit_time}")
endif()
capture(machine "${BUILD_DATA_MACHINE_FALLBACK}" uname -s -n -r -p)

# The opening line tells a header dated by SOURCE_DATE_EPOCH from one dated
# by the clock, so that neither is kept for the other.
if(epoch STREQUAL "")
  set(dated "")
else()
  set(dated ", dated by SOURCE_DATE_EPOCH")
endif()
set(new "/* Written at build time by cmake/VorlaneWriteBuildData.cmake${dated}; do not edit. */\n")
foreach(item
    "RELEASE;${BUILD_DATA_RELEASE}"
    "REVISION;${revision}"
    "COPYRIGHT_1;Copyright (c) 2026 The Vorlane developers."
    "COPYRIGHT_2;All rights reserved."
    "RELEASED;${released}"
    "COMPILED;${compiled}"
    "COMPILER;${BUILD_DATA_COMPILER}"
    "CFLAGS;${BUILD_DATA_CFLAGS}"
    "OS;${machine}")
  list(GET item 0 name)
  list(SUBLIST item 1 -1 value)
  list(JOIN value ";" value)
  c_string(literal "${value}")
  string(APPEND new "#define RVK_${name} ${literal}\n")
endforeach()

set(old "")
if(EXISTS ${HEADER})
  file(READ ${HEADER} old)
endif()
# Without SOURCE_DATE_EPOCH, a header that differs only in its compile date
# stays as it is.
set(compiled_line "#define RVK_COMPILED [^\n]*\n")
string(REGEX REPLACE "${compiled_line}" "" old_rest "${old}")
string(REGEX REPLACE "${compiled_line}" "" new_rest "${new}")
if(epoch STREQUAL "" AND old MATCHES "${compiled_line}"
   AND old_rest STREQUAL new_rest)
  set(new "${old}")
endif()
if(NOT old STREQUAL new)
  file(WRITE ${HEADER} "${new}")
endif()
