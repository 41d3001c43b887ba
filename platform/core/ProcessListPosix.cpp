#include "platform/core/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

namespace {

std::string ProcFolder(ProcessId process)
{
    return "/proc/" + std::to_string(process);
}

std::string BaseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What can be read of a file under /proc. A process may end between the opening and the
// reading of its files, and the read then fails (ESRCH): what was read so far stands, most
// often nothing. (The standard file streams throw on such a failed read.)
std::string ReadFile(const std::string& path)
{
    std::string content;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(file, buffer, sizeof buffer);
        if (count > 0)
            content.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(file);
    return content;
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

} // namespace

void ForEachOtherProcess(const std::function<bool(ProcessId, std::string_view)>& visit)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    const auto self = static_cast<ProcessId>(getpid());
    while (const dirent* entry = readdir(proc)) {
        const std::string_view name = entry->d_name;
        ProcessId process = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), process);
        if (error != std::errc() || end != name.data() + name.size() || process == self)
            continue;
        if (!visit(process, ExecutableFileName(ProcFolder(process))))
            break;
    }
    closedir(proc);
}

bool HasProcessEnded(ProcessId process)
{
    const std::string stat = ReadFile(ProcFolder(process) + "/stat");
    // "pid (name) S ...": the name may itself hold parentheses, the state follows the last one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return true;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

void EndProcess(ProcessId process)
{
    kill(static_cast<pid_t>(process), SIGKILL);
}
