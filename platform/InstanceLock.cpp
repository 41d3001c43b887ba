/*
 * Picks a per-user folder for the lock file and holds an exclusive flock on that file through an
 * open descriptor. The descriptor is the whole state: -1 means not held, and closing it releases
 * the lock.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

std::string AbsolutePathFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Unset, empty and relative values all come back as an empty string, which callers treat as
    // not set.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // An existing name passes mkdir, so it is checked here; lstat does not follow a symlink, which
    // therefore fails S_ISDIR.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

std::string InstanceFolder()
{
    const std::string runtime = AbsolutePathFromEnvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && MakePrivateFolder(runtime + "/folionex"))
        return runtime + "/folionex";
    std::string temp = AbsolutePathFromEnvironment("TMPDIR");
    if (temp.empty())
        temp = "/tmp";
    // With uid 1000 and no TMPDIR this is /tmp/folionex-1000.
    const std::string fallback = temp + "/folionex-" + std::to_string(geteuid());
    return MakePrivateFolder(fallback) ? fallback : std::string();
}

} // namespace

std::string InstanceFilePath(std::string_view fileName)
{
    const std::string folder = InstanceFolder();
    return folder.empty() ? folder : folder + '/' + std::string(fileName);
}

CInstanceLock::CInstanceLock(std::string path)
    : m_strPath(std::move(path))
{
}

CInstanceLock::~CInstanceLock()
{
    if (m_nFile >= 0)
        close(m_nFile);
}

CInstanceLock::Result CInstanceLock::TryAcquire()
{
    // A second open would get its own flock and collide with the one already held, reporting
    // HeldElsewhere to the holder itself.
    if (m_nFile >= 0)
        return Result::Acquired;
    // Close-on-exec: a program started from this one (the update installer) must not keep the lock.
    const int file = open(m_strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return Result::Unavailable;
    if (flock(file, LOCK_EX | LOCK_NB) == 0) {
        m_nFile = file;
        return Result::Acquired;
    }
    // Read before close, which may change errno.
    const bool heldElsewhere = errno == EWOULDBLOCK;
    close(file);
    return heldElsewhere ? Result::HeldElsewhere : Result::Unavailable;
}
