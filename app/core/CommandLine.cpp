/*
 * Joins the program's arguments into one line and compares that whole line with each verb, so one
 * extra argument keeps both from matching.
 */
#include "app/core/CommandLine.h"

#include "platform/core/AsciiCase.h"

std::string JoinCommandLine(int argc, const char* const argv[])
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

bool IsKillVerb(std::string_view commandLine)
{
    return EqualsIgnoringAsciiCase(commandLine, "Kill");
}

bool IsStartVerb(std::string_view commandLine)
{
    return commandLine == "Start";
}
