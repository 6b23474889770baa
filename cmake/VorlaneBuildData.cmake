# Build data of the SAT back end's banner.  vorlane_build_data(<target>
# <header> <release name>) adds the custom target <target>, which writes
# <header> at every build through VorlaneWriteBuildData.cmake: the C string
# constants RVK_RELEASE, RVK_REVISION, RVK_COPYRIGHT_1, RVK_COPYRIGHT_2,
# RVK_RELEASED, RVK_COMPILED, RVK_COMPILER, RVK_CFLAGS and RVK_OS.
#
# What only a configure can change is fixed here, into <header>.cmake next
# to the header: the release name, the compiler's identification, the
# compile options of the calling directory and where git is.  The revision,
# the dates and the machine are taken at build time, so a new commit gives
# a new revision at the next build without configuring the tree again; the
# header is rewritten only when its text changes, so an unchanged build
# compiles nothing.

# Output of a command (with FIRST_LINE, its first line only) with blanks,
# tabs and line ends folded to single blanks, or `fallback` when it fails or
# prints nothing.
function(_vorlane_capture out fallback)
  cmake_parse_arguments(C "FIRST_LINE" "" "" ${ARGN})
  execute_process(COMMAND ${C_UNPARSED_ARGUMENTS}
                  OUTPUT_VARIABLE _text ERROR_QUIET RESULT_VARIABLE _rc)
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

# Compile options: the flag variables, the build type's flags, the language
# level and the options every target of the directory gets (warnings,
# -Werror, sanitizers).  Generator expressions cannot be resolved here and
# are left out.  So are the options that map a build folder to another
# name (-ffile-prefix-map=<folder>=. and its kin, which a Debian build adds):
# they say only where the tree was built, and two copies of one commit
# built at two places must give the same banner.
function(_vorlane_compile_options out)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _bt)
  get_property(_dir_opts DIRECTORY PROPERTY COMPILE_OPTIONS)
  list(FILTER _dir_opts EXCLUDE REGEX "\\$<")
  list(JOIN _dir_opts " " _dir_opts)
  set(_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_bt}} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} ${_dir_opts}")
  string(REGEX REPLACE "[ \t\r\n]+" " " _flags " ${_flags} ")
  string(REGEX REPLACE " -f(file|debug|macro|profile)-prefix-map=[^ ]*" "" _flags "${_flags}")
  string(STRIP "${_flags}" _flags)
  set(${out} "${_flags}" PARENT_SCOPE)
endfunction()

# A CMake bracket argument holding `text`, for the data file.
function(_vorlane_bracket out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

# Writes `text` to `file` unless the file already holds it, so that a
# configure that finds the same data leaves its time stamp alone.
function(_vorlane_write_if_changed file text)
  set(_old "")
  if(EXISTS ${file})
    file(READ ${file} _old)
  endif()
  if(NOT _old STREQUAL text)
    file(WRITE ${file} "${text}")
  endif()
endfunction()

function(vorlane_build_data target header release)
  find_package(Git QUIET)
  _vorlane_capture(_compiler
    "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}"
    FIRST_LINE ${CMAKE_CXX_COMPILER} --version)
  _vorlane_compile_options(_cflags)
  cmake_host_system_information(RESULT _host QUERY HOSTNAME)
  set(_machine
    "${CMAKE_HOST_SYSTEM_NAME} ${_host} ${CMAKE_HOST_SYSTEM_VERSION} ${CMAKE_HOST_SYSTEM_PROCESSOR}")
  set(_data "# Written when the project is configured; read by VorlaneWriteBuildData.cmake.\n")
  foreach(_item
      "RELEASE;${release}"
      "COMPILER;${_compiler}"
      "CFLAGS;${_cflags}"
      "MACHINE_FALLBACK;${_machine}"
      "SOURCE_DIR;${PROJECT_SOURCE_DIR}"
      "GIT;${GIT_EXECUTABLE}")
    list(GET _item 0 _name)
    list(SUBLIST _item 1 -1 _value)
    list(JOIN _value ";" _value)
    _vorlane_bracket(_quoted "${_value}")
    string(APPEND _data "set(BUILD_DATA_${_name} ${_quoted})\n")
  endforeach()
  _vorlane_write_if_changed(${header}.cmake "${_data}")
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -DDATA=${header}.cmake -DHEADER=${header}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VorlaneWriteBuildData.cmake
    BYPRODUCTS ${header}
    COMMENT "Taking the banner's build data"
    VERBATIM)
endfunction()
