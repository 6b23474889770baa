# Line handling for the -P scripts that check documents against the code.
# A CMake list cannot hold ";", and "[", "]" and "\" change how its items
# read, so vorlane_text_lines swaps them for control bytes that no document
# here holds, and vorlane_text_restore swaps them back in a line or block.
string(ASCII 1 _vorlane_semicolon)
string(ASCII 2 _vorlane_open)
string(ASCII 3 _vorlane_close)
string(ASCII 4 _vorlane_backslash)

# vorlane_text_lines(<out> <text>): the text's lines, empty ones kept.
function(vorlane_text_lines out text)
  string(REPLACE ";" "${_vorlane_semicolon}" text "${text}")
  string(REPLACE "[" "${_vorlane_open}" text "${text}")
  string(REPLACE "]" "${_vorlane_close}" text "${text}")
  string(REPLACE "\\" "${_vorlane_backslash}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# vorlane_text_restore(<out> <value>): a line or block as the text had it.
function(vorlane_text_restore out value)
  string(REPLACE "${_vorlane_semicolon}" ";" value "${value}")
  string(REPLACE "${_vorlane_open}" "[" value "${value}")
  string(REPLACE "${_vorlane_close}" "]" value "${value}")
  string(REPLACE "${_vorlane_backslash}" "\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
