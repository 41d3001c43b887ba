/*
 * Works out the user's folders from the environment, with fallbacks, on every call. The config and
 * autostart paths are only put together, while the runtime folder is also created and checked
 * before its path is returned.
 */
#include "platform/core/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Relative paths in XDG variables are invalid and ignored, as the base directory rules say.
std::string AbsolutePathFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    // mkdir also passes when something was there already, so the entry itself is examined. lstat
    // does not follow a symlink, which therefore fails the directory test.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

} // namespace

std::string UserConfigFolder()
{
    if (std::string xdg = AbsolutePathFromEnvironment("XDG_CONFIG_HOME"); !xdg.empty())
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : "";
    }
    return std::string(home) + "/.config";
}

std::string UserAutostartFolder()
{
    return UserConfigFolder() + "/autostart";
}

std::string UserRuntimeFolder()
{
    const std::string runtime = AbsolutePathFromEnvironment("XDG_RUNTIME_DIR");
    // A runtime folder that cannot be made or is not accepted leads to the temp folder too, just
    // as an unset variable does.
    if (!runtime.empty() && MakePrivateFolder(runtime + "/folionex"))
        return runtime + "/folionex";
    std::string temp = AbsolutePathFromEnvironment("TMPDIR");
    if (temp.empty())
        temp = "/tmp";
    const std::string fallback = temp + "/folionex-" + std::to_string(geteuid());
    return MakePrivateFolder(fallback) ? fallback : std::string();
}
