#pragma once
#include <string>
#include <string_view>

// The command line as the verbs see it: the program's arguments after its own path, joined by
// single spaces. A verb counts only as the whole line.
std::string JoinCommandLine(int argc, const char* const argv[]);

// "Kill" in any case: end the other running copies and exit.
bool IsKillVerb(std::string_view commandLine);

// "Start" exactly: the logon entry started the program.
bool IsStartVerb(std::string_view commandLine);
