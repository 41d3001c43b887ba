#pragma once
// The running program's own file: where it runs from and what its executable is called.

#include <string>
#include <string_view>

// The file name of the program's executable, whatever the running copy was renamed to: the
// logon entry starts it and the kill verb ends every process of that name.
#ifdef _WIN32
inline constexpr std::string_view kProgramFileName = "Folionex.exe";
#else
inline constexpr std::string_view kProgramFileName = "Folionex";
#endif

// The full path of the running executable; empty when it cannot be found.
std::string RunningProgramPath();

// The folder of the running executable, ending in the folder separator; empty when it cannot
// be found.
std::string RunningProgramFolder();
