/*
 * Makes, moves and replaces files so that a name is tested and taken in one system call. Access
 * modes are given at creation, where the umask can still clear bits. Both replacing functions fill
 * a temporary file in the target's own folder through WriteAll, then rename it over the target,
 * which works only within one file system.
 */
#include "platform/core/UserFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

mode_t FolderMode(FileAccess access)
{
    return access == FileAccess::UserOnly ? 0700 : 0755;
}

mode_t FileMode(FileAccess access)
{
    return access == FileAccess::UserOnly ? 0600 : 0644;
}

bool WriteAll(int file, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = write(file, content.data(), content.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool MakeFolders(const std::string& folder, FileAccess access)
{
    // Goes from the top down because mkdir makes one level at a time: "/a/b" gives "/a", then
    // "/a/b". The search starts at 1 to skip the root slash. Folders already there keep their
    // mode.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (mkdir(prefix.c_str(), FolderMode(access)) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

NewFile CreateNewFile(const std::string& path, FileAccess access)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode(access));
    if (file >= 0) {
        close(file);
        return NewFile::Created;
    }
    return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
}

Move MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Move::Done;
    return errno == EEXIST ? Move::NameTaken : Move::Failed;
}

bool ReplaceFileContent(const std::string& path, std::string_view content)
{
    std::string temporary = path + ".XXXXXX";
    const int file = mkostemp(temporary.data(), O_CLOEXEC);
    if (file < 0)
        return false;
    // Flushed before the rename, or a power cut could leave the name on a file whose data never
    // reached the disk.
    bool written = WriteAll(file, content) && fsync(file) == 0;
    // close stands first in the expression so that the descriptor is released even after a failed
    // write.
    written = close(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

bool ReplaceFileContentUnflushed(const std::string& path, std::string_view content)
{
    const std::size_t slash = path.rfind('/');
    // "/x" has its slash at 0; the max then keeps "/" instead of an empty folder name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
    const int file = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0)
        return ReplaceFileContent(path, content); // a file system without unnamed files
    // Named only for the moment of the rename, under a name no other writer takes.
    const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
    // linkat fails on a taken name, and an earlier process with the same id may have left this
    // one.
    unlink(temporary.c_str());
    const std::string unnamed = "/proc/self/fd/" + std::to_string(file);
    // linkat cannot replace an existing file, so the content first gets the temporary name and the
    // rename does the replacing.
    const bool linked = WriteAll(file, content)
                        && linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const bool closed = close(file) == 0;
    if (linked && closed && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    if (linked)
        unlink(temporary.c_str());
    return false;
}
