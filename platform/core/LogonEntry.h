#pragma once
// The logon entry: what makes the desktop start the program, with the verb "Start", when the user
// logs on. On Windows it is the "Folionex.exe" value of the user's Run key; here it is the XDG
// autostart entry $XDG_CONFIG_HOME/autostart/Folionex.desktop. Failures are reported as false;
// callers may ignore them.

#include "platform/core/ProgramPath.h"

#include <string>
#include <string_view>

// The file name the entry starts, whatever the running executable is called.
inline constexpr std::string_view kLogonExecutableName = kProgramFileName;

// Where the entry lives.
std::string LogonEntryPath();

// Creates the entry, or replaces the one there, so that it starts programFolder +
// kLogonExecutableName with "Start". The folder must be absolute.
bool CreateLogonEntry(std::string_view programFolder);

// Removes the entry; true also when there was none.
bool RemoveLogonEntry();
