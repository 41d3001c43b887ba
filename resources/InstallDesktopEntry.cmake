# Run by `cmake --install`: writes a launcher for the installed program. Only now is the folder
# known, and a launcher must name the program by its full path.
#   FX_TEMPLATE     the entry with @FX_EXEC@, @FX_TRYEXEC@ and @FX_ICON@ to fill in
#   FX_PROGRAM      the program's path below the prefix
#   FX_ICON         the icon: a theme name, or a path below the prefix when FX_ICON_IS_FILE
#   FX_DESTINATION  the entry's path below the prefix
set(_prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH _prefix NORMALIZE)
string(REGEX REPLACE "/$" "" _prefix "${_prefix}")
if(_prefix MATCHES "[\n\r\t]")
  message(FATAL_ERROR "A launcher cannot name a folder with a line break or tab in its name: ${_prefix}")
endif()

# A string value: a backslash is written twice.
function(fx_desktop_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(_program "${_prefix}/${FX_PROGRAM}")
# Exec: a path with anything but plain characters is quoted, with " ` $ \ escaped inside the
# quotes; % is the start of a field code and is doubled. The string escaping comes on top.
if(_program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(_exec "${_program}")
else()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _exec "${_program}")
  set(_exec "\"${_exec}\"")
endif()
string(REPLACE "%" "%%" _exec "${_exec}")
fx_desktop_string(FX_EXEC "${_exec}")
fx_desktop_string(FX_TRYEXEC "${_program}")
if(FX_ICON_IS_FILE)
  fx_desktop_string(FX_ICON "${_prefix}/${FX_ICON}")
endif()

set(_entry "$ENV{DESTDIR}${_prefix}/${FX_DESTINATION}")
message(STATUS "Installing: ${_entry}")
configure_file("${FX_TEMPLATE}" "${_entry}" @ONLY)
