// DjVu books: the fixtures made by tests/fixtures/djvu/make_djvu.sh, read through the
// decoder: their pages, drawn, and their text layers; and files it must refuse.

#include "formats/DjvuDocument.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

// FOLIONEX_DJVU_FIXTURES has to be defined by the build as a directory; the slash is added here,
// so it needs none at its end.
std::string Fixture(const std::string& name)
{
    return std::string(FOLIONEX_DJVU_FIXTURES) + "/" + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct Rgb {
    int red, green, blue;
};

Rgb PixelAt(const std::vector<unsigned char>& pixels, int width, int x, int y)
{
    // Rows follow one another without padding, three bytes to a pixel. At width 300, pixel (150,
    // 65) starts at (65 * 300 + 150) * 3 = 58950. Nothing checks the range here, so callers assert
    // the buffer's size first.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

class DjvuDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern must be a modifiable
        // string of its own; m_root is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "fx-djvu-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (m_root / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is handed to a reader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_root;
};

TEST_F(DjvuDocumentTest, pagesInOrderWithTheirSizes)
{
    const std::unique_ptr<CDjvuDocument> book = CDjvuDocument::Open(Fixture("book.djvu"));
    ASSERT_TRUE(book);
    ASSERT_EQ(book->PageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(book->PageSize(page).width, 600);
        EXPECT_EQ(book->PageSize(page).height, 800);
        EXPECT_EQ(book->PageSize(page).dpi, 100);
    }
}

// Each page drawn at half its size: the first has a blue band at its top, the second a black
// bar near its foot, each where it was drawn.
TEST_F(DjvuDocumentTest, pagesDrawnAtTheSizeAsked)
{
    const std::unique_ptr<CDjvuDocument> book = CDjvuDocument::Open(Fixture("book.djvu"));
    ASSERT_TRUE(book);
    const std::vector<unsigned char> first = book->Render(0, 300, 400, 1u << 20);
    ASSERT_EQ(first.size(), 300u * 400u * 3u);
    // At half size, (150, 65) stands for (300, 130) on the 600 by 800 page. The colour checks
    // compare with a margin, so they don't depend on one exact shade.
    const Rgb band = PixelAt(first, 300, 150, 65);
    EXPECT_GT(band.blue, band.red + 60) << "blue band";
    const Rgb paper = PixelAt(first, 300, 150, 350);
    EXPECT_GT(paper.red, 200) << "light paper below it";

    const std::vector<unsigned char> second = book->Render(1, 300, 400, 1u << 20);
    ASSERT_EQ(second.size(), 300u * 400u * 3u);
    EXPECT_LT(PixelAt(second, 300, 150, 310).red, 60) << "black bar";
    EXPECT_GT(PixelAt(second, 300, 150, 65).red, 200) << "white above it";
}

TEST_F(DjvuDocumentTest, drawingLargerThanAllowedIsRefused)
{
    const std::unique_ptr<CDjvuDocument> book = CDjvuDocument::Open(Fixture("book.djvu"));
    ASSERT_TRUE(book);
    // The last argument limits the bytes of the drawing. 600 * 800 * 3 = 1440000 just fits; one
    // more column needs 1442400 and gives an empty result.
    EXPECT_TRUE(book->Render(0, 600, 800, 600u * 800u * 3u).size());
    EXPECT_TRUE(book->Render(0, 601, 800, 600u * 800u * 3u).empty());
    // The limit is ample here, so only the page number, one past the last index, can cause the
    // refusal.
    EXPECT_TRUE(book->Render(2, 600, 800, 1u << 30).empty()) << "no such page";
}

TEST_F(DjvuDocumentTest, textLayerWordsFromTheTopLeft)
{
    const std::unique_ptr<CDjvuDocument> book = CDjvuDocument::Open(Fixture("book.djvu"));
    ASSERT_TRUE(book);
    const std::vector<DjvuWord> words = book->Words(0);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, "Lantern");
    EXPECT_EQ(words[1].text, "shines");
    EXPECT_EQ(words[2].text, "harbour");
    EXPECT_EQ(words[0].left, 80);
    // DjVu measures upwards from the foot of the page, while Words() measures down from the top.
    // On a page 800 high, edges at 430 and 380 become top 370 and bottom 420.
    EXPECT_EQ(words[0].top, 800 - 430);
    EXPECT_EQ(words[0].right, 240);
    EXPECT_EQ(words[0].bottom, 800 - 380);
    ASSERT_EQ(book->Words(1).size(), 1u);
    EXPECT_EQ(book->Words(1)[0].text, "lantern");

    // A book without a text layer still opens; it just yields no words.
    const std::unique_ptr<CDjvuDocument> plain = CDjvuDocument::Open(Fixture("plain.djvu"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->Words(0).empty());
}

struct Damage {
    const char* label;
    std::string (*damage)(std::string bytes);
};

// The last case passes its length because the literal contains NULs: 8 + 4 + 11 = 23 bytes. It is
// split after \x10 since the D that follows would otherwise be read as another hex digit.
const Damage kDamages[] = {
    {"empty", [](std::string) { return std::string(); }},
    {"signature only", [](std::string bytes) { return bytes.substr(0, 16); }},
    {"cut in its directory", [](std::string bytes) { return bytes.substr(0, 40); }},
    {"no DjVu at all", [](std::string) { return std::string("AT&TFORM\0\0\0\x10"
                                                            "DJVUnothing",
                                                            23); }},
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the parameter.
void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.label;
}

class DjvuDamageTest : public DjvuDocumentTest, public testing::WithParamInterface<Damage> { };

TEST_P(DjvuDamageTest, damagedFileIsRefused)
{
    const std::string path = Write("damaged.djvu", GetParam().damage(ReadBytes(Fixture("book.djvu"))));
    EXPECT_FALSE(CDjvuDocument::Open(path));
}

// Test names may hold only letters, digits and underscores, so "signature only" becomes
// "signature_only". The labels must stay distinct after this change.
INSTANTIATE_TEST_SUITE_P(Files, DjvuDamageTest, testing::ValuesIn(kDamages), [](const testing::TestParamInfo<Damage>& info) {
    std::string name = info.param.label;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST_F(DjvuDocumentTest, missingFileIsRefused)
{
    EXPECT_FALSE(CDjvuDocument::Open((m_root / "none.djvu").string()));
    // A directory exists and may even be opened, yet it must be refused like a missing file.
    EXPECT_FALSE(CDjvuDocument::Open(m_root.string()));
}

} // namespace
