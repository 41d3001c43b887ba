/*
 * Works out where the Books folder lies from the running program's path, and lists the volume
 * folders in it and the book files in a volume. Both listings share one directory walk, which
 * hands a filter the entry's name and a call that finds its kind only when asked. Names come back
 * as raw bytes, without their folder and in the order the directory gives them; a folder that
 * cannot be opened gives an empty list.
 */
#include "library/BooksFolder.h"

#include <array>
#include <climits>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class EntryKind { Folder, File, Other };

// d_type answers without a stat for nearly every entry; links and file systems that do
// not fill it in are looked up (following links). An entry that cannot be looked up is
// neither a folder nor a file.
EntryKind KindOf(const std::string& folder, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat info {};
    // The name is joined straight on, so folder must already end in a slash; ListFolder sees to
    // that.
    if (stat((folder + entry.d_name).c_str(), &info) != 0)
        return EntryKind::Other;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

template <typename Keep>
std::vector<std::string> ListFolder(const std::string& path, Keep keep)
{
    std::vector<std::string> names;
    const std::string folder = WithSlash(path);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (keep(name, [&] { return KindOf(folder, *entry); }))
            names.emplace_back(name);
    }
    return names;
}

} // namespace

std::string BooksFolderForExecutable(std::string_view exePath)
{
    const auto slash = exePath.rfind('/');
    std::string folder(slash == std::string_view::npos ? std::string_view() : exePath.substr(0, slash + 1));
    for (const std::string_view marker : {"/debug", "/release", "/demobuild"}) {
        // Cuts the path at a build folder: "/opt/app/debug/" has the marker at 8 and becomes
        // "/opt/app/". A marker at the very start of the path is left alone.
        const auto at = folder.find(marker);
        if (at != std::string::npos && at > 0)
            folder.resize(at + 1);
    }
    return folder + "Books/";
}

std::string GetBooksFolder()
{
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path silently, so a full buffer counts as a
    // failure; the result is then the relative "Books/".
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return BooksFolderForExecutable({});
    return BooksFolderForExecutable(std::string_view(path.data(), static_cast<std::size_t>(length)));
}

bool IsSkippedBookName(std::string_view name)
{
    for (const std::string_view part : {".exe", ".zip", ".rar"}) {
        if (name.find(part) != std::string_view::npos)
            return true;
    }
    return false;
}

std::vector<std::string> ListVolumes(const std::string& booksFolder)
{
    return ListFolder(booksFolder, [](std::string_view, auto kind) { return kind() == EntryKind::Folder; });
}

std::vector<std::string> ListBookFiles(const std::string& volumeFolder)
{
    return ListFolder(volumeFolder, [](std::string_view name, auto kind) {
        // The name is tested first, which spares skipped entries a possible stat.
        return !IsSkippedBookName(name) && kind() == EntryKind::File;
    });
}
