# Build data of the SAT back end's banner, captured when the project is
# configured.  vorlane_write_build_data(<header> <release name>) writes them
# to <header> as the C string constants RVK_RELEASE, RVK_REVISION,
# RVK_COPYRIGHT_1, RVK_COPYRIGHT_2, RVK_RELEASED, RVK_COMPILED, RVK_COMPILER,
# RVK_CFLAGS and RVK_OS.  The compile options are those of the directory it
# is called from; the header is rewritten only when its text changes, and a
# move of the checked-out commit configures again.

# Output of a command (with FIRST_LINE, its first line only) with blanks,
# tabs and line ends folded to single blanks, or `fallback` when it fails or
# prints nothing.
function(_vorlane_capture out fallback)
  cmake_parse_arguments(C "FIRST_LINE" "" "" ${ARGN})
  execute_process(COMMAND ${C_UNPARSED_ARGUMENTS}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE _text ERROR_QUIET
                  RESULT_VARIABLE _rc)
  if(C_FIRST_LINE)
    string(REGEX MATCH "^[^\n]*" _text "${_text}")
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " _text "${_text}")
  string(STRIP "${_text}" _text)
  if(NOT _rc EQUAL 0 OR _text STREQUAL "")
    set(_text "${fallback}")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# The text as a C string literal.
function(_vorlane_c_string out value)
  string(REPLACE "\\" "\\\\" _v "${value}")
  string(REPLACE "\"" "\\\"" _v "${_v}")
  set(${out} "\"${_v}\"" PARENT_SCOPE)
endfunction()

# Makes a move of HEAD, of its branch or of the packed refs configure again,
# so that the revision stays current.
function(_vorlane_watch_git_head)
  _vorlane_capture(_git_dir "" ${GIT_EXECUTABLE} rev-parse --absolute-git-dir)
  _vorlane_capture(_ref "" ${GIT_EXECUTABLE} symbolic-ref -q HEAD)
  if(_git_dir STREQUAL "")
    return()
  endif()
  foreach(_f "${_git_dir}/HEAD" "${_git_dir}/${_ref}" "${_git_dir}/packed-refs")
    if(EXISTS "${_f}" AND NOT IS_DIRECTORY "${_f}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_f}")
    endif()
  endforeach()
endfunction()

# Revision: the checked-out commit and its commit date, or a fixed id and
# an empty date outside a git checkout of this project.  A copy without its
# own history (a release archive, a tree vendored into another project's
# repository) lies inside some other checkout or none, whose commit is not
# this source's, so the checkout counts only when its top is this project.
function(_vorlane_revision rev_out date_out)
  set(_revision "0000000000000000000000000000000000000000")
  set(_date "")
  find_package(Git QUIET)
  set(_own FALSE)
  if(GIT_FOUND)
    _vorlane_capture(_top "" ${GIT_EXECUTABLE} rev-parse --show-toplevel)
    if(NOT _top STREQUAL "")
      file(REAL_PATH "${_top}" _top)
      file(REAL_PATH "${PROJECT_SOURCE_DIR}" _src)
      if(_top STREQUAL _src)
        set(_own TRUE)
      endif()
    endif()
  endif()
  if(_own)
    _vorlane_capture(_rev "" ${GIT_EXECUTABLE} rev-parse --verify -q HEAD)
    string(LENGTH "${_rev}" _rev_len)
    if(_rev MATCHES "^[0-9a-f]+$" AND _rev_len EQUAL 40)
      set(_revision "${_rev}")
      _vorlane_capture(_ct "" ${GIT_EXECUTABLE} log -1 --format=%ct HEAD)
      if(_ct MATCHES "^[0-9]+$")
        _vorlane_capture(_date "" date -d @${_ct})
      endif()
      _vorlane_watch_git_head()
    endif()
  endif()
  set(${rev_out} "${_revision}" PARENT_SCOPE)
  set(${date_out} "${_date}" PARENT_SCOPE)
endfunction()

# Compile options: the flag variables, the build type's flags, the language
# level and the options every target of the directory gets (warnings,
# -Werror, sanitizers).  Generator expressions cannot be resolved here and
# are left out.
function(_vorlane_compile_options out)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _bt)
  get_property(_dir_opts DIRECTORY PROPERTY COMPILE_OPTIONS)
  list(FILTER _dir_opts EXCLUDE REGEX "\\$<")
  list(JOIN _dir_opts " " _dir_opts)
  set(_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_bt}} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} ${_dir_opts}")
  string(REGEX REPLACE "[ \t\r\n]+" " " _flags "${_flags}")
  string(STRIP "${_flags}" _flags)
  set(${out} "${_flags}" PARENT_SCOPE)
endfunction()

# The compile machine as uname reports it, else as CMake knows it.
function(_vorlane_machine out)
  cmake_host_system_information(RESULT _host QUERY HOSTNAME)
  _vorlane_capture(_os
    "${CMAKE_HOST_SYSTEM_NAME} ${_host} ${CMAKE_HOST_SYSTEM_VERSION} ${CMAKE_HOST_SYSTEM_PROCESSOR}"
    uname -s -n -r -p)
  set(${out} "${_os}" PARENT_SCOPE)
endfunction()

# Writes `text` to `file` unless the file already holds it, so that a
# configure run that captures the same data leaves its time stamp alone.
function(_vorlane_write_if_changed file text)
  set(_old "")
  if(EXISTS ${file})
    file(READ ${file} _old)
  endif()
  if(NOT _old STREQUAL text)
    file(WRITE ${file} "${text}")
  endif()
endfunction()

function(vorlane_write_build_data header release)
  _vorlane_revision(_revision _released)
  _vorlane_capture(_compiled "unknown date" date)
  if(_released STREQUAL "")
    set(_released "${_compiled}")
  endif()
  _vorlane_capture(_compiler
    "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}"
    FIRST_LINE ${CMAKE_CXX_COMPILER} --version)
  _vorlane_compile_options(_cflags)
  _vorlane_machine(_os)
  set(_content "/* Generated when the project is configured; do not edit. */\n")
  foreach(_item
      "RELEASE;${release}"
      "REVISION;${_revision}"
      "COPYRIGHT_1;Copyright (c) 2026 The Vorlane developers."
      "COPYRIGHT_2;All rights reserved."
      "RELEASED;${_released}"
      "COMPILED;${_compiled}"
      "COMPILER;${_compiler}"
      "CFLAGS;${_cflags}"
      "OS;${_os}")
    list(GET _item 0 _name)
    list(SUBLIST _item 1 -1 _value)
    list(JOIN _value ";" _value)
    _vorlane_c_string(_lit "${_value}")
    string(APPEND _content "#define RVK_${_name} ${_lit}\n")
  endforeach()
  _vorlane_write_if_changed(${header} "${_content}")
endfunction()
