// The door every book goes through: what a file is, by its first bytes and its name.

#include "formats/BookFormat.h"

#include "tests/support/ZipFixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

// What the test puts at the case's path before asking for its format; Nothing leaves the path
// unused.
enum class Made { File,
                  Zip,
                  Folder,
                  Pipe,
                  Nothing };

struct FormatCase {
    const char* label;
    Made made;
    const char* name; // relative to a fresh folder; "/" makes the folders on the way
    std::string content; // of a File
    BookFormat expected;
};

// Googletest finds this by argument-dependent lookup and prints the label; without it a failure
// would show the case as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.label;
}

const std::string kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
const std::string kHtml = "<!DOCTYPE html><html><body><p>A page</p></body></html>";
const std::string kText = "It was a long evening.\n\nThe kettle boiled.\n";
// The start of a Palm database of type BOOKMOBI, and of a DjVu file of one page and of many.
const std::string kMobi = std::string(60, '\0') + "BOOKMOBI" + std::string(12, '\0');
// The length is given because the literal holds null bytes: built without it, the string would
// stop after the eight characters of AT&TFORM.
const std::string kDjvu = std::string("AT&TFORM\0\0\0\x20", 12) + "DJVUINFO";
const std::string kDjvm = std::string("AT&TFORM\0\0\0\x20", 12) + "DJVMDIRM";

// A PDF signature outranks the name, so kPdf is a PDF even as .htm, .epub or .mobi. Names such as
// .epub, .mobi, .djvu and .fb2.zip must be borne out by the content, or the file is NotABook,
// while .cbt is taken by name alone, as its empty case shows. A MOBI under .htm is Html. A name
// without a known extension falls back to Html, and so does a .pdf holding only "%PD", though an
// empty .pdf stays Pdf. The cut MOBI keeps 64 bytes, which end in BOOK, half of the type.
const FormatCase kCases[] = {
    {"an HTML page", Made::File, "Author - Title.htm", kHtml, BookFormat::Html},
    {"a PDF", Made::File, "Author - Title.pdf", kPdf, BookFormat::Pdf},
    {"an EPUB", Made::Zip, "Author - Title.epub", "", BookFormat::Epub},
    {"a text", Made::File, "Author - Title.txt", kText, BookFormat::Text},
    {"a PDF named .htm", Made::File, "Author - Title.htm", kPdf, BookFormat::Pdf},
    {"a PDF named .epub", Made::File, "Author - Title.epub", kPdf, BookFormat::Pdf},
    {"an HTML page named .pdf", Made::File, "Author - Title.pdf", kHtml, BookFormat::Html},
    {"an EPUB named upper case", Made::Zip, "Author - Title.EPUB", "", BookFormat::Epub},
    {"a text named upper case", Made::File, "Author - Title.TXT", kText, BookFormat::Text},
    {"an .epub that is no zip", Made::File, "Author - Title.epub", kHtml, BookFormat::NotABook},
    {"an empty .epub", Made::File, "Author - Title.epub", "", BookFormat::NotABook},
    {"a MOBI", Made::File, "Author - Title.mobi", kMobi, BookFormat::Mobi},
    {"an AZW3 named upper case", Made::File, "Author - Title.AZW3", kMobi, BookFormat::Mobi},
    {"an AZW", Made::File, "Author - Title.azw", kMobi, BookFormat::Mobi},
    {"a .mobi that is a PDF", Made::File, "Author - Title.mobi", kPdf, BookFormat::Pdf},
    {"a .mobi that is HTML", Made::File, "Author - Title.mobi", kHtml, BookFormat::NotABook},
    {"a .mobi cut before its type", Made::File, "Author - Title.mobi", kMobi.substr(0, 64), BookFormat::NotABook},
    {"a MOBI named .htm", Made::File, "Author - Title.htm", kMobi, BookFormat::Html},
    {"a DjVu page", Made::File, "Author - Title.djvu", kDjvu, BookFormat::Djvu},
    {"a DjVu of many pages named .djv", Made::File, "Author - Title.djv", kDjvm, BookFormat::Djvu},
    {"a .djvu of another form", Made::File, "Author - Title.djvu", std::string("AT&TFORM\0\0\0\x20", 12) + "AIFF", BookFormat::NotABook},
    {"an empty .djvu", Made::File, "Author - Title.djvu", "", BookFormat::NotABook},
    {"an empty .pdf", Made::File, "Author - Title.pdf", "", BookFormat::Pdf},
    {"an empty .htm", Made::File, "Author - Title.htm", "", BookFormat::Html},
    {"less than the PDF signature", Made::File, "Author - Title.pdf", "%PD", BookFormat::Html},
    {"no extension", Made::File, "README", kText, BookFormat::Html},
    {"an extension on the folder only", Made::File, "Volume.txt/Book", kText, BookFormat::Html},
    {"a folder", Made::Folder, "Volume.epub", "", BookFormat::NotABook},
    {"a named pipe", Made::Pipe, "Author - Title.htm", "", BookFormat::NotABook},
    {"a missing file", Made::Nothing, "Author - Title.pdf", "", BookFormat::NotABook},
    {"a FictionBook", Made::File, "Author - Title.fb2", "<FictionBook/>", BookFormat::Fb2},
    {"a zipped FictionBook", Made::Zip, "Author - Title.FB2.zip", "", BookFormat::Fb2},
    {"a .fb2.zip that is no zip", Made::File, "Author - Title.fb2.zip", "<FictionBook/>", BookFormat::NotABook},
    {"a zip of no FictionBook", Made::Zip, "Author - Title.zip", "", BookFormat::Html},
    {"a CBZ", Made::Zip, "Author - Title.cbz", "", BookFormat::Comic},
    {"a CBR", Made::File, "Author - Title.CBR", "Rar!\x1a\x07", BookFormat::Comic},
    {"a CB7", Made::File, "Author - Title.cb7", "7z\xBC\xAF\x27\x1C", BookFormat::Comic},
    {"a CBT", Made::File, "Author - Title.cbt", "", BookFormat::Comic},
};

class BookFormatTest : public testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X characters in place, so it needs a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "fx-book-format-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only after mkdtemp succeeds: TearDown runs even when SetUp fails, and deletes
        // whatever this names.
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_P(BookFormatTest, oneFormatPerFile)
{
    const FormatCase& c = GetParam();
    const fs::path path = m_root / c.name;
    // Needed for "Volume.txt/Book", whose folder is part of the name; for the other cases the
    // folder is there already.
    fs::create_directories(path.parent_path());
    switch (c.made) {
    case Made::File:
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before FormatOfFile reads them.
        std::ofstream(path, std::ios::binary) << c.content;
        // The pure form agrees with the file's, given all of it.
        EXPECT_EQ(FormatOf(c.content, path.string()), c.expected);
        break;
    case Made::Zip:
        // The same archive serves every zip case, though the expected formats range over Epub,
        // Fb2, Comic and Html: beyond its being a zip, only the name tells them apart.
        ASSERT_TRUE(WriteZip(path.string(), {{"mimetype", "application/epub+zip"}}));
        break;
    case Made::Folder:
        fs::create_directory(path);
        break;
    case Made::Pipe:
        // Opened for reading, it would wait for a writer that never comes.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Made::Nothing:
        break;
    }
    EXPECT_EQ(FormatOfFile(path.string()), c.expected);
}

// Googletest accepts only letters, digits and underscores in these names and rejects duplicates,
// so labels must still differ once the rest is replaced: "a PDF named .htm" becomes
// a_PDF_named__htm.
INSTANTIATE_TEST_SUITE_P(Files, BookFormatTest, testing::ValuesIn(kCases), [](const testing::TestParamInfo<FormatCase>& info) {
    std::string name = info.param.label;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

} // namespace
