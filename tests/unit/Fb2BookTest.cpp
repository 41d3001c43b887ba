// FictionBooks made into one document: the order of their parts, their notes and pictures,
// zipped ones, and the books that are refused.

#include "formats/BookPath.h"
#include "formats/Fb2Document.h"
#include "formats/ServedBook.h"

#include "tests/support/BookFixtures.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// The texts of the document's elements that match the pattern, in order, joined by "|".
std::string Matches(const std::string& document, const std::string& pattern)
{
    // The pattern needs one capture group, whose text is what gets joined; two headings give
    // "h1|h2". The iterator keeps pointers to the regex and the document, so both must outlive the
    // loop.
    std::string out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(document.begin(), document.end(), re); it != std::sregex_iterator(); ++it)
        out += (out.empty() ? "" : "|") + (*it)[1].str();
    return out;
}

TEST(Fb2Book, partsInOrderWithTheNotesLast)
{
    // The second argument must not displace the title that the book itself carries.
    const std::optional<Fb2Book> book = ReadFb2Book(Fb2(Fb2Body(), {{"pic.png", PngHeader(40, 30)}}), "fallback");
    ASSERT_TRUE(book);
    const std::string& html = book->document;
    EXPECT_NE(html.find("<title>A Small Story</title>"), std::string::npos);
    // Titles as headings by depth; the notes body after the main one.
    EXPECT_EQ(Matches(html, "<(h\\d) class=\"fb2-title\""), "h1|h2|h3|h2");
    // Takes texts that fill the space between two tags and consist of capitals and spaces, at
    // least three characters long; mixed-case text is passed over. The order of the list is the
    // order of the document.
    EXPECT_EQ(Matches(html, ">([A-Z][A-Z ]+[A-Z])<"), "THE BOOK|AN EPIGRAPH|SOMEONE|CHAPTER ONE|SUBTITLE LINE|LINE ONE|LINE TWO|INNER|THE NOTE");
    EXPECT_NE(html.find("<blockquote class=\"fb2-epigraph\">"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"fb2-poem\"><div class=\"fb2-stanza\"><p class=\"fb2-v\">LINE ONE</p>"), std::string::npos);
    EXPECT_NE(html.find("<em>words</em>"), std::string::npos);
    // The note is a link to its place at the end.
    EXPECT_NE(html.find("<a class=\"fb2-note\" href=\"#fb2-n1\">[1]</a>"), std::string::npos);
    EXPECT_LT(html.find("href=\"#fb2-n1\""), html.find("<section id=\"fb2-n1\">"));
    EXPECT_NE(html.find("<div class=\"fb2-body fb2-notes\">"), std::string::npos);
    // The picture, decoded, is served beside the document.
    EXPECT_NE(html.find("<div class=\"fb2-image\"><img src=\"/" + BookPath::PicturePath(0) + "\""), std::string::npos);
    // Fatal on a mismatch, since the next lines index the first picture. The number in a picture's
    // path is its index in this list.
    ASSERT_EQ(book->pictures.size(), 1u);
    EXPECT_EQ(book->pictures[0].mimeType, "image/png");
    EXPECT_EQ(book->pictures[0].bytes, PngHeader(40, 30));
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(Fb2Book, declaredEncodingIsHeeded)
{
    // "Мир" in Windows-1251.
    std::string xml = Fb2("<section><p>\xCC\xE8\xF0</p></section>");
    // Only the declared name changes, while the bytes are already in that encoding. They are not
    // valid UTF-8, so a reader that overlooked the declaration could not get the word right by
    // chance.
    xml.replace(xml.find("utf-8"), 5, "windows-1251");
    const std::optional<Fb2Book> book = ReadFb2Book(xml, "fallback");
    ASSERT_TRUE(book);
    // The document is UTF-8: CC becomes D0 9C, E8 becomes D0 B8 and F0 becomes D1 80.
    EXPECT_NE(book->document.find("<p>\xD0\x9C\xD0\xB8\xD1\x80</p>"), std::string::npos);
}

// One item put into an otherwise good book. The book must still open, without the given text and
// with just this number of pictures.
struct HostileCase {
    const char* label;
    std::string body;
    ArchiveFiles pictures;
    const char* absent; // never in the document
    std::size_t pictureCount;
};

// googletest finds this through the type's namespace, so it has to stay beside HostileCase;
// otherwise a failure would print the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.label;
}

class Fb2Hostile : public testing::TestWithParam<HostileCase> {
};

TEST_P(Fb2Hostile, isKeptInItsPlace)
{
    const HostileCase& c = GetParam();
    const std::optional<Fb2Book> book = ReadFb2Book(Fb2(c.body, c.pictures), "t");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->document.find(c.absent), std::string::npos) << book->document;
    EXPECT_EQ(book->pictures.size(), c.pictureCount);
}

// The quote case would close a double-quoted attribute and start an onclick if the id were written
// out raw. 20000 by 20000 is 400 megapixels, four times the limit in the label. Of two pictures
// with one name a single one is kept, so index 1 must not appear; which of them stays is not
// checked.
const HostileCase kHostile[] = {
    {"a script link", "<p><a l:href=\"javascript:alert(1)\">x</a></p>", {}, "javascript", 0},
    {"markup in text", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>", {}, "<script", 0},
    {"a quote in an id", "<section id='a\"onclick=\"x'><p>x</p></section>", {}, "\"onclick", 0},
    {"a picture over 100 megapixels", "<image l:href=\"#big\"/>", {{"big", PngHeader(20000, 20000)}}, "<img", 0},
    {"a picture that is no picture", "<image l:href=\"#text\"/>", {{"text", "just text"}}, "<img", 0},
    {"a picture outside the book", "<image l:href=\"file:///etc/passwd\"/>", {}, "passwd", 0},
    {"a picture named twice", "<image l:href=\"#p\"/>", {{"p", PngHeader(1, 1)}, {"p", PngHeader(2, 2)}}, "fx-pictures/1", 1},
};

// The labels hold spaces, which test names may not, so the cases go by number and PrintTo supplies
// the label.
INSTANTIATE_TEST_SUITE_P(Books, Fb2Hostile, testing::ValuesIn(kHostile));

TEST(Fb2Book, refusesWhatIsNoFictionBook)
{
    // In turn: XML cut short, a sound document with another root, the right root with nothing in
    // it, and no text at all.
    for (const std::string& xml : {Fb2("<p>unclosed").substr(0, 200), std::string("<html><body><p>x</p></body></html>"),
                                   std::string("<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"/>"),
                                   std::string()})
        EXPECT_FALSE(ReadFb2Book(xml, "t")) << xml;
}

// Opening a served book takes a path, so these tests need real files, in a new folder for each
// test.
class Fb2Files : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "fx-fb2-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so the string must be writable and end with them.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = m_root / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the caller opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path m_root;
};

TEST_F(Fb2Files, servedAloneOrZippedWithItsPictures)
{
    const std::string fb2 = Fb2(Fb2Body(), {{"pic.png", PngHeader(40, 30)}});
    // The same book both ways, opened with the same format value: the caller does not say that one
    // is zipped.
    for (const std::string& path : {Write("Jane Doe - Story.fb2", fb2),
                                    Write("Jane Doe - Story.fb2.zip", ArchiveBytes("zip", {{"story.fb2", fb2}}))}) {
        const std::unique_ptr<CServedBook> book = CServedBook::Open(path, BookFormat::Fb2);
        ASSERT_TRUE(book) << path;
        EXPECT_NE(book->Document().find("CHAPTER ONE"), std::string::npos);
        const std::optional<ServedReply> picture = book->Entry(BookPath::PicturePath(0));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->mimeType, "image/png");
        EXPECT_EQ(picture->body, PngHeader(40, 30));
        // The book has one picture, so index 1 is the first path past the end. The archive's own
        // member name is no entry either: only what the document refers to is served.
        EXPECT_FALSE(book->Entry(BookPath::PicturePath(1)));
        EXPECT_FALSE(book->Entry("story.fb2"));
    }
}

TEST_F(Fb2Files, zipOfNoneOrTwoBooksIsRefused)
{
    const std::string fb2 = Fb2(Fb2Body());
    // An archive without a book, one where the choice between two would be arbitrary, one that
    // lost the directory at its end, and a plain book cut in half: each is refused rather than
    // shown in part.
    EXPECT_FALSE(CServedBook::Open(Write("None.fb2.zip", ArchiveBytes("zip", {{"readme.txt", "x"}})), BookFormat::Fb2));
    EXPECT_FALSE(CServedBook::Open(Write("Two.fb2.zip", ArchiveBytes("zip", {{"a.fb2", fb2}, {"b.fb2", fb2}})), BookFormat::Fb2));
    EXPECT_FALSE(CServedBook::Open(Write("Damaged.fb2.zip", ArchiveBytes("zip", {{"a.fb2", fb2}}).substr(0, 100)), BookFormat::Fb2));
    EXPECT_FALSE(CServedBook::Open(Write("Damaged.fb2", fb2.substr(0, fb2.size() / 2)), BookFormat::Fb2));
}

} // namespace
