#include "app/ProcessList.h"

#include "app/AsciiCase.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kWalkPause = 10ms;

// Milliseconds in 32 bits: elapsed time is an unsigned difference, which stays right across the wrap.
std::uint32_t TickCount()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

std::string BaseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of the file the process runs from. Only the user's own processes (or all, for root)
// show their executable link; for the others the program named on their command line stands in,
// and for those without one (kernel threads) the kernel's short name.
std::string ExecutableFileName(const std::string& procDir)
{
    char target[PATH_MAX];
    const ssize_t length = readlink((procDir + "/exe").c_str(), target, sizeof target);
    if (length > 0) {
        std::string_view path(target, static_cast<std::size_t>(length));
        // A program whose file was replaced while it runs (by an update) still runs from that name.
        constexpr std::string_view deleted = " (deleted)";
        if (path.ends_with(deleted))
            path.remove_suffix(deleted.size());
        return BaseName(path);
    }
    const std::string commandLine = ReadFile(procDir + "/cmdline");
    const std::string program = commandLine.substr(0, commandLine.find('\0'));
    if (!program.empty())
        return BaseName(program);
    std::string shortName = ReadFile(procDir + "/comm");
    if (!shortName.empty() && shortName.back() == '\n')
        shortName.pop_back();
    return shortName;
}

// A process that has ended but is not yet reaped by its parent is still listed; it no longer runs.
bool HasEnded(const std::string& procDir)
{
    const std::string stat = ReadFile(procDir + "/stat");
    // "pid (name) S ...": the name may itself hold parentheses, the state follows the last one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return true;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

// Calls visit for each other running process whose executable is named exeName, until it returns
// false. A process list that cannot be read is an empty walk.
void ForEachNamesake(const std::string& exeName, const std::function<bool(pid_t)>& visit)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const std::string_view name = entry->d_name;
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc() || end != name.data() + name.size() || pid == self)
            continue;
        const std::string procDir = "/proc/" + std::string(name);
        if (!EqualsIgnoringAsciiCase(ExecutableFileName(procDir), exeName) || HasEnded(procDir))
            continue;
        if (!visit(pid))
            break;
    }
    closedir(proc);
}

} // namespace

bool IsProcessRunning(const std::string& exeName, std::uint32_t timeoutMs)
{
    const std::uint32_t start = TickCount();
    for (;;) {
        bool found = false;
        ForEachNamesake(exeName, [&found](pid_t) {
            found = true;
            return false;
        });
        if (found)
            return true;
        std::this_thread::sleep_for(kWalkPause);
        if (TickCount() - start >= timeoutMs)
            return false;
    }
}

bool TerminateProcessesByName(const std::string& exeName, std::uint32_t timeoutMs)
{
    const std::uint32_t start = TickCount();
    bool result = false;
    do {
        ForEachNamesake(exeName, [&result](pid_t pid) {
            // A process the user may not signal is left running but still counts as found.
            kill(pid, SIGKILL);
            result = true;
            return true;
        });
        std::this_thread::sleep_for(kWalkPause);
    } while (IsProcessRunning(exeName, 0) && TickCount() - start < timeoutMs);
    return result;
}
