#include "catalog/BooksFolder.h"

#include <algorithm>

#include <filesystem>
#include <system_error>

#include "platform/core/ProgramPath.h"

namespace {

namespace fs = std::filesystem;

enum class EntryKind { Folder,
                       File,
                       Other };

// The listing's own file type answers without a look-up for nearly every entry; links and file
// systems that do not report a type are looked up (following links). An entry that cannot be
// looked up is neither a folder nor a file.
EntryKind KindOf(const fs::directory_entry& entry)
{
    std::error_code error;
    if (entry.is_directory(error))
        return EntryKind::Folder;
    return !error && entry.is_regular_file(error) ? EntryKind::File : EntryKind::Other;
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
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (keep(std::string_view(name), [&] { return KindOf(*it); }))
            names.push_back(name);
    }
    return names;
}

} // namespace

std::string BooksFolderForExecutable(std::string_view exePath)
{
    const auto slash = exePath.rfind('/');
    std::string folder(slash == std::string_view::npos ? std::string_view() : exePath.substr(0, slash + 1));
    for (const std::string_view marker : {"/debug", "/release", "/demobuild"}) {
        const auto at = folder.find(marker);
        if (at != std::string::npos && at > 0)
            folder.resize(at + 1);
    }
    return folder + "Books/";
}

std::string GetBooksFolder()
{
    return BooksFolderForExecutable(RunningProgramPath());
}

bool IsSkippedBookName(std::string_view name)
{
    // A zipped FictionBook is a book: its own ".zip" is not counted.
    if (name.ends_with(".fb2.zip"))
        name.remove_suffix(4);
    for (const std::string_view part : {".exe", ".zip", ".rar"}) {
        if (name.find(part) != std::string_view::npos)
            return true;
    }
    return false;
}

std::vector<std::string> ListVolumes(const std::string& booksFolder)
{
    std::vector<std::string> volumes = ListFolder(booksFolder, [](std::string_view, auto kind) { return kind() == EntryKind::Folder; });
    // The order a user finds them in, and one that stays from one start to the next: the
    // stored volume is an index into it.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::sort(volumes.begin(), volumes.end(), [&](const std::string& a, const std::string& b) {
        const auto lowerLess = [&](char x, char y) { return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y)); };
        if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowerLess))
            return true;
        if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowerLess))
            return false;
        return a < b;
    });
    return volumes;
}

std::vector<std::string> ListBookFiles(const std::string& volumeFolder)
{
    return ListFolder(volumeFolder, [](std::string_view name, auto kind) {
        return !IsSkippedBookName(name) && kind() == EntryKind::File;
    });
}
