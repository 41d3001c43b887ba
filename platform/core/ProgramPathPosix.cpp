/*
 * Resolves the kernel's /proc/self/exe link and cuts the folder out of that one answer.
 */
#include "platform/core/ProgramPath.h"

#include <unistd.h>

#include <array>
#include <climits>

std::string RunningProgramPath()
{
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink shortens a long path without an error, so a completely filled buffer counts as
    // failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    return std::string(path.data(), static_cast<std::size_t>(length));
}

std::string RunningProgramFolder()
{
    const std::string path = RunningProgramPath();
    return path.substr(0, path.rfind('/') + 1);
}
