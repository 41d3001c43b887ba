/*
 * Checks how the books folder is derived from a program's path, which names are passed over as
 * books, and how the listing calls treat real folders. The listing tests build a Books folder
 * under the path that ScopedConfigHome gives, fill it with files, folders, links or pipes, and
 * then compare. Volumes have a set order and can be compared as they come, while book files follow
 * directory order, which the test has to read for itself first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "catalog/BooksFolder.h"
#include "tests/support/ScopedConfigHome.h"

namespace fs = std::filesystem;

namespace {

struct FolderCase {
    std::string exePath;
    std::string booksFolder;
};

class BooksFolderOfExecutable : public ::testing::TestWithParam<FolderCase> { };

TEST_P(BooksFolderOfExecutable, CutsAtBuildFolderMarkers)
{
    EXPECT_EQ(BooksFolderForExecutable(GetParam().exePath), GetParam().booksFolder);
}

// The path is cut at the earliest marker, so /a/release/b/debug/Folionex gives /a/Books/. A marker
// need only start a folder's name, as debugtools shows, and its case counts, so Release stays in
// the path. A marker right at the root is not cut: /debug/Folionex gives /debug/Books/. A bare or
// empty path gives the relative Books/.
INSTANTIATE_TEST_SUITE_P(Paths, BooksFolderOfExecutable, ::testing::Values(FolderCase{"/opt/Reader/Folionex", "/opt/Reader/Books/"}, FolderCase{"/src/Reader/release/Folionex", "/src/Reader/Books/"}, FolderCase{"/src/Reader/Release/Folionex", "/src/Reader/Release/Books/"}, FolderCase{"/src/Reader/debugtools/bin/Folionex", "/src/Reader/Books/"}, FolderCase{"/src/Reader/demobuild/Folionex", "/src/Reader/Books/"}, FolderCase{"/a/release/b/debug/Folionex", "/a/Books/"}, FolderCase{"/debug/Folionex", "/debug/Books/"}, FolderCase{"Folionex", "Books/"}, FolderCase{"", "Books/"}));

TEST(BooksFolder, RunningProgramUsesItsOwnFolder)
{
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetBooksFolder(), BooksFolderForExecutable(exe.string()));
}

TEST(BookNames, SkipRulesAreCaseSensitiveSubstrings)
{
    // The dot belongs to the match: my.rarities.htm holds ".rar" and is skipped, while exe.htm has
    // no ".exe" and is kept. Only a closing .zip after .fb2 is excused, so a.zip.fb2.zip still
    // fails by its first .zip, and pack.fb2.zip.txt does not end in the excused form.
    for (const char* skipped : {"setup.exe", "Book.exe.txt", "my.rarities.htm", "pack.zip", "a.zipped.htm", "a.zip.fb2.zip",
                                "setup.exe.fb2.zip", "pack.fb2.zip.txt"})
        EXPECT_TRUE(IsSkippedBookName(skipped)) << skipped;
    // A zipped FictionBook's own ".zip" does not count.
    for (const char* kept : {"BOOK.ZIP", "Emma.htm", "exe.htm", "Rar-Zip.pdf", "Jane Doe - Story.fb2.zip"})
        EXPECT_FALSE(IsSkippedBookName(kept)) << kept;
}

class BooksFolderListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_books = m_temp.Path() / "Books";
        fs::create_directories(m_books);
    }
    void Touch(const fs::path& path) { std::ofstream(path) << "x"; }
    // Entries of a folder in the order the file system enumerates them.
    static std::vector<std::string> Enumerated(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ScopedConfigHome m_temp;
    fs::path m_books;
};

TEST_F(BooksFolderListing, VolumesAreTheSubFoldersByNameIgnoringCase)
{
    for (const char* volume : {"Poetry", "Classics", "Zeta", "alpha", "Sci-Fi", "V10", "V2", "ALPHA"})
        fs::create_directory(m_books / volume);
    Touch(m_books / "Loose - Book.htm");
    fs::create_directory_symlink(m_books / "Poetry", m_books / "Linked");

    // ALPHA and alpha are equal once case is ignored, yet their order must still be fixed because
    // the lists are compared whole. V10 stands before V2 since digits compare one by one, not as
    // numbers. Linked counts because its target is a folder.
    const std::vector<std::string> expected = {"ALPHA", "alpha", "Classics", "Linked", "Poetry", "Sci-Fi", "V10", "V2", "Zeta"};
    EXPECT_EQ(ListVolumes(m_books.string()), expected);
    EXPECT_EQ(ListVolumes(m_books.string() + "/"), expected);
}

TEST_F(BooksFolderListing, BookFilesSkipFoldersSkippedNamesAndNonFiles)
{
    const fs::path volume = m_books / "Vol";
    fs::create_directory(volume);
    // README and BOOK.ZIP show that no known extension is needed. The last name is 251 + 4 = 255
    // bytes, the longest that common Linux file systems accept.
    const std::vector<std::string> books = {
        "Jane Austen - Emma.htm", "BOOK.ZIP", "README", "100% %s \"q\" 'q'.htm", "line\nbreak.htm",
        "back\\slash.htm", "-leading dash.htm", "bad \xff\xfe utf8.htm", std::string(251, 'n') + ".htm"};
    for (const std::string& name : books)
        Touch(volume / name);
    for (const char* skipped : {"setup.exe", "Book.exe.txt", "my.rarities.htm", "pack.zip"})
        Touch(volume / skipped);
    fs::create_directory(volume / "Folder.htm");
    fs::create_symlink(volume / "README", volume / "Link.htm");
    fs::create_symlink(volume / "missing", volume / "Broken.htm");
    ASSERT_EQ(mkfifo((volume / "Pipe.htm").c_str(), 0600), 0);

    // The order of a directory iteration is unspecified, so the expected list is the real
    // enumeration with the unwanted names removed. Link.htm stays in because it leads to README, a
    // regular file.
    std::vector<std::string> expected = Enumerated(volume);
    std::erase_if(expected, [&](const std::string& name) {
        return name != "Link.htm" && std::find(books.begin(), books.end(), name) == books.end();
    });
    EXPECT_EQ(ListBookFiles(volume.string()), expected);
    // The expected list is taken from the folder itself, so a name missing there would go
    // unnoticed above. The count, 9 books and 1 link, catches that.
    EXPECT_EQ(expected.size(), books.size() + 1);
}

TEST_F(BooksFolderListing, MissingOrUnreadableFolderGivesNothing)
{
    EXPECT_TRUE(ListVolumes((m_books / "nowhere").string()).empty());
    EXPECT_TRUE(ListBookFiles((m_books / "nowhere").string()).empty());
    Touch(m_books / "file.htm");
    EXPECT_TRUE(ListBookFiles((m_books / "file.htm").string()).empty());
}

// Links are followed only to see what they reach, never opened: a link that loops is neither a
// folder nor a file, a link to a file elsewhere is a book (the user placed it), and a link to
// anything else elsewhere is skipped. A pipe outside would block whoever opened it.
TEST_F(BooksFolderListing, LinksThatLoopOrLeadOutsideAreListedByWhatTheyReach)
{
    const fs::path outside = m_temp.Path() / "Outside";
    fs::create_directories(outside / "Folder");
    Touch(outside / "Elsewhere - Book.htm");
    ASSERT_EQ(mkfifo((outside / "pipe").c_str(), 0600), 0);

    const fs::path volume = m_books / "Vol";
    fs::create_directory(volume);
    // Relative targets are resolved from the link's own folder, so self.htm leads to itself and
    // ping.htm and pong.htm lead to each other. Asking what they reach ends in an error, which
    // must not stop the listing.
    fs::create_symlink("self.htm", volume / "self.htm");
    fs::create_symlink("pong.htm", volume / "ping.htm");
    fs::create_symlink("ping.htm", volume / "pong.htm");
    fs::create_symlink(outside / "Elsewhere - Book.htm", volume / "Linked - Book.htm");
    fs::create_symlink(outside / "pipe", volume / "Pipe - Book.htm");
    fs::create_symlink(outside / "Folder", volume / "Folder - Book.htm");
    fs::create_directory_symlink("..", volume / "Up.htm");
    fs::create_directory_symlink("Loop", m_books / "Loop");
    fs::create_directory_symlink(outside / "Folder", m_books / "Linked Volume");

    EXPECT_EQ(ListBookFiles(volume.string()), std::vector<std::string>{"Linked - Book.htm"});
    std::vector<std::string> volumes = ListVolumes(m_books.string());
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(volumes, (std::vector<std::string>{"Linked Volume", "Vol"}));
}

// Names are the file system's bytes: a leading dot, a leading dash, a line break, bytes that
// are not UTF-8 and the longest name a file may have are volumes and books like any other.
TEST_F(BooksFolderListing, OddNamesAreVolumesAndBooksLikeAnyOther)
{
    const std::vector<std::string> odd = {".dotted", "-dashed", "line\nbreak", "bad \xff\xfe utf8",
                                          std::string(255, 'v')};
    for (const std::string& name : odd) {
        fs::create_directory(m_books / name);
        // The extension takes 4 of the 255 bytes a name may have, so the name of 255 letters is
        // cut to 251 first. The shorter names are used whole.
        Touch(m_books / name / (name.substr(0, 251) + ".htm"));
    }

    std::vector<std::string> volumes = ListVolumes(m_books.string());
    std::sort(volumes.begin(), volumes.end());
    std::vector<std::string> expected = odd;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(volumes, expected);
    for (const std::string& name : odd)
        EXPECT_EQ(ListBookFiles((m_books / name).string()).size(), 1u) << name;
}

} // namespace
