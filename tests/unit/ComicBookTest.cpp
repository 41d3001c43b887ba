// Comic book archives: pictures sized from their headers, the archive listed within a book's
// limits and never out of it, pages in natural order, and the document and files served.

#include "formats/ArchiveBook.h"
#include "formats/BookPath.h"
#include "formats/ComicBook.h"
#include "formats/PictureHeader.h"
#include "formats/ServedBook.h"

#include "tests/support/BookFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>

namespace {

// The bytes are a std::string built with an explicit length where they hold zeros, since a plain
// literal would end at the first one. Width and height are not compared when mimeType is "".
struct HeaderCase {
    const char* label;
    std::string bytes;
    const char* mimeType; // "" for none
    std::uint32_t width;
    std::uint32_t height;
};

// gtest finds this by the argument's namespace and prints the label in place of the raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string Jpeg(std::uint32_t width, std::uint32_t height)
{
    // Start, an APP0 segment of 16 bytes, then a baseline frame header.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    // The frame header starts at byte 20, right after the APP0 segment. Its length 0x0011 is 17
    // bytes, counting itself, followed by 8 bits a sample. Height comes before width, high byte
    // first: 1200 is 04 B0 and 800 is 03 20.
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
    jpeg += static_cast<char>(height >> 8);
    jpeg += static_cast<char>(height & 0xFF);
    jpeg += static_cast<char>(width >> 8);
    jpeg += static_cast<char>(width & 0xFF);
    return jpeg + std::string(12, '\0');
}

// GIF sizes are low byte first: 20 03 is 800 and 58 02 is 600. The BMP height is -16, which marks
// rows stored from the top, and is reported as 16. Lossless WebP packs width and height less one
// in 14 bits each: 0x0006401F holds 31 and 25, so 32 by 26. The limit of 100 megapixels is
// inclusive: 10000 x 10000 passes and 10000 x 10001 does not. The JPEG cut to 24 bytes ends inside
// its frame header, before the size.
const HeaderCase kHeaders[] = {
    {"png", PngHeader(640, 480), "image/png", 640, 480},
    {"jpeg", Jpeg(800, 1200), "image/jpeg", 800, 1200},
    {"gif", std::string("GIF89a\x20\x03\x58\x02\0\0\0", 13), "image/gif", 800, 600},
    {"bmp top-down", std::string("BM") + std::string(16, '\0') + std::string("\x10\0\0\0\xF0\xFF\xFF\xFF", 8), "image/bmp", 16, 16},
    {"webp lossless", std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F", 21) + std::string("\x1F\x40\x06\x00", 4) + std::string(5, '\0'),
     "image/webp", 32, 26},
    {"100 megapixels", PngHeader(10000, 10000), "image/png", 10000, 10000},
    {"over 100 megapixels", PngHeader(10000, 10001), "", 0, 0},
    {"no width", PngHeader(0, 10), "", 0, 0},
    {"a cut header", PngHeader(640, 480).substr(0, 20), "", 0, 0},
    {"a jpeg whose segments run out", Jpeg(800, 1200).substr(0, 24), "", 0, 0},
    {"text", "not a picture at all, though long enough", "", 0, 0},
};

class PictureHeaders : public testing::TestWithParam<HeaderCase> {
};

TEST_P(PictureHeaders, sizeFromTheFirstBytes)
{
    const HeaderCase& c = GetParam();
    const std::optional<PictureHeader> header = ReadPictureHeader(c.bytes);
    // Checked both ways, so a header found where none is expected fails too. The string_view makes
    // this a comparison of text; two const char pointers would compare addresses.
    ASSERT_EQ(header.has_value(), std::string_view(c.mimeType) != "");
    if (!header)
        return;
    EXPECT_EQ(header->mimeType, c.mimeType);
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureHeaders, testing::ValuesIn(kHeaders));

TEST(NaturalOrder, numbersByValueAndCaseIgnored)
{
    std::vector<std::string> names = {"page10.png", "Page2.png", "page1.png", "page02b.png", "ch2/p1.png",
                                      "ch10/p1.png", "ch2/p10.png", "page.png", "cover.png", "ch2/p9.png"};
    // ch2 comes before ch10 because 2 is less than 10. Page2.png and page02b.png are level up to
    // the number, then "." sorts before "b".
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"ch2/p1.png", "ch2/p9.png", "ch2/p10.png", "ch10/p1.png", "cover.png",
                                               "page.png", "page1.png", "Page2.png", "page02b.png", "page10.png"}));
    // A strict order: equal names are not less, and names equal but for case still order.
    EXPECT_FALSE(NaturalLess("a1", "a1"));
    // Exactly one of the two directions must hold; if neither did, std::sort could leave such
    // names in either order.
    EXPECT_NE(NaturalLess("A1", "a1"), NaturalLess("a1", "A1"));
    EXPECT_NE(NaturalLess("a01", "a1"), NaturalLess("a1", "a01"));
}

// The sources of the <img> elements of a comic's document, in order.
std::vector<std::string> PageSizes(const std::string& document)
{
    std::vector<std::string> sizes;
    // The pattern fixes the order and quoting of the attributes, so a page written in another way
    // would be missing from the list.
    const std::regex re("src=\"/fx-pictures/(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\"");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), re); it != std::sregex_iterator(); ++it)
        sizes.push_back((*it)[1].str() + ":" + (*it)[2].str() + "x" + (*it)[3].str());
    return sizes;
}

class ComicArchives : public testing::TestWithParam<const char*> {
};

TEST_P(ComicArchives, pagesInNaturalOrderServedFromTheArchive)
{
    // The pages are stored out of order, and two entries named .png must still be dropped: one by
    // its content, the other for its 400 megapixels.
    const std::string bytes = ArchiveBytes(GetParam(), {{"page10.png", PngHeader(10, 10)},
                                                        {"ComicInfo.xml", "<ComicInfo/>"},
                                                        {"page2.png", PngHeader(2, 2)},
                                                        {"notes.png", "not a picture"},
                                                        {"huge.png", PngHeader(20000, 20000)},
                                                        {"page1.jpg", Jpeg(1, 1)}});
    std::unique_ptr<CServedBook> book = CServedBook::OpenComic(CArchiveBook::OpenMemory(bytes), "Comic");
    ASSERT_TRUE(book);
    // page1, page2, page10: the others are no pictures, or too large.
    EXPECT_EQ(PageSizes(book->Document()), (std::vector<std::string>{"0:1x1", "1:2x2", "2:10x10"}));
    // No text to find, and the reader's text size reaches the pages.
    EXPECT_NE(book->Document().find("<html data-fx-zoom>"), std::string::npos);
    EXPECT_NE(book->Document().find("<title>Comic</title>"), std::string::npos);
    // Picture numbers count the kept pages in natural order, not the archive's entries: number 0
    // is page1.jpg, which is stored last.
    const std::optional<ServedReply> first = book->Entry(BookPath::PicturePath(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mimeType, "image/jpeg");
    EXPECT_EQ(first->body, Jpeg(1, 1));
    const std::optional<ServedReply> last = book->Entry(BookPath::PicturePath(2));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->body, PngHeader(10, 10));
    // With three pages, 3 is the first number past the end. Names from the archive itself are not
    // served either, even that of a real page.
    for (const char* name : {"fx-pictures/3", "fx-pictures/-1", "fx-pictures/", "fx-pictures/1x", "page2.png", "ComicInfo.xml"})
        EXPECT_FALSE(book->Entry(name)) << name;
}

TEST_P(ComicArchives, neverAPathOutOfTheBook)
{
    const std::string bytes = ArchiveBytes(GetParam(), {{"../up.png", PngHeader(1, 1)},
                                                        {"/absolute.png", PngHeader(1, 1)},
                                                        {"a/../../b.png", PngHeader(1, 1)},
                                                        {"link.png@", "/etc/passwd"},
                                                        {"inside.png", PngHeader(3, 3)}});
    const std::unique_ptr<CArchiveBook> archive = CArchiveBook::OpenMemory(bytes);
    ASSERT_TRUE(archive);
    // Unwanted entries are dropped one by one and the archive still opens with the rest. In
    // a/../../b.png the first ".." only returns to the top, and the second leaves it.
    ASSERT_EQ(archive->Entries().size(), 1u);
    EXPECT_EQ(archive->Entries()[0].name, "inside.png");
}

INSTANTIATE_TEST_SUITE_P(Formats, ComicArchives, testing::Values("zip", "tar", "7z"));

TEST(ComicLimits, anArchiveOverALimitIsRefused)
{
    // With h bytes in a picture header, the files take 100 + h and h bytes. The limits are bytes
    // in one file, number of files and bytes in all, and each refusal below lowers just one of
    // them from the set that passes.
    const ArchiveFiles files = {{"1.png", PngHeader(1, 1) + std::string(100, 'x')}, {"2.png", PngHeader(1, 1)}};
    const std::string bytes = ArchiveBytes("tar", files);
    EXPECT_TRUE(CArchiveBook::OpenMemory(bytes, ZipLimits{200, 2, 300}));
    EXPECT_FALSE(CArchiveBook::OpenMemory(bytes, ZipLimits{100, 2, 300})); // a file too large
    EXPECT_FALSE(CArchiveBook::OpenMemory(bytes, ZipLimits{200, 1, 300})); // too many files
    EXPECT_FALSE(CArchiveBook::OpenMemory(bytes, ZipLimits{200, 2, 150})); // too much in all
}

TEST(ComicLimits, damagedOrPicturelessArchivesAreRefused)
{
    const std::string zip = ArchiveBytes("zip", {{"1.png", PngHeader(1, 1)}});
    EXPECT_FALSE(CServedBook::OpenComic(CArchiveBook::OpenMemory(ArchiveBytes("zip", {{"a.txt", "text"}})), "t"));
    EXPECT_FALSE(CServedBook::OpenComic(CArchiveBook::OpenMemory(""), "t"));
    EXPECT_FALSE(CServedBook::OpenComic(CArchiveBook::OpenMemory("plain text, no archive"), "t"));
    // Its central directory cut off, a zip is read as it streams; the page is there or not at all.
    // The archive reads its bytes where they are: they outlive it.
    const std::string cutBytes = zip.substr(0, zip.size() - 30);
    // A zip's closing record is 22 bytes when it has no comment, so cutting 30 removes it and the
    // end of the directory before it.
    const std::unique_ptr<CServedBook> cut = CServedBook::OpenComic(CArchiveBook::OpenMemory(cutBytes), "t");
    if (cut) {
        const std::optional<ServedReply> page = cut->Entry(BookPath::PicturePath(0));
        EXPECT_TRUE(!page || page->body == PngHeader(1, 1));
    }
}

} // namespace
