// Kindle books: the fixtures made by tests/fixtures/kindle/make_mobi.py (MOBI 6) and
// make_azw3.py (KF8), as the reader gets them from the served book, and the same files damaged,
// locked or with pictures too large.

#include "formats/PictureHeader.h"
#include "formats/ServedBook.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace {

std::string Fixture(const std::string& name)
{
    return std::string(FOLIONEX_KINDLE_FIXTURES) + "/" + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The book made from bytes in memory, as a file would give them.
std::unique_ptr<CServedBook> OpenBytes(std::string bytes)
{
    if (bytes.empty())
        bytes.push_back('\0'); // fmemopen takes no empty buffer; one byte is no book either
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(bytes.data(), bytes.size(), "rb"), &fclose);
    return file ? CServedBook::OpenMobi(file.get()) : nullptr;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

// Where record 0 begins: the first entry of the Palm database's record list.
std::size_t Record0(const std::string& bytes)
{
    std::uint32_t offset = 0;
    for (std::size_t i = 78; i < 82; ++i)
        offset = (offset << 8) | static_cast<unsigned char>(bytes[i]);
    return offset;
}

// Where the element that the link starting at `link` leads to begins; npos when it leads
// nowhere in the document.
std::size_t LinkTarget(const std::string& document, std::size_t link)
{
    const std::size_t start = document.find("href=\"#", link);
    if (start == std::string::npos)
        return start;
    const std::size_t idStart = start + 7;
    const std::string id = document.substr(idStart, document.find('"', idStart) - idStart);
    const std::size_t target = document.find("id=\"" + id + "\"");
    return target == std::string::npos ? target : document.rfind('<', target);
}

class MobiBookTest : public testing::TestWithParam<const char*> { };

// Stored plainly and with PalmDOC compression, and as a KF8 book put together from its
// skeletons and fragments, the same book comes out.
TEST_P(MobiBookTest, bookBecomesOneDocumentInOrder)
{
    const std::unique_ptr<CServedBook> book = CServedBook::Open(Fixture(GetParam()), BookFormat::Mobi);
    ASSERT_TRUE(book);
    const std::string& document = book->Document();
    EXPECT_NE(document.find("<title>The Lighthouse Keeper</title>"), std::string::npos);
    const std::size_t title = document.find("<h1>The Lighthouse Keeper</h1>");
    const std::size_t one = document.find(">Chapter One</h2>");
    const std::size_t two = document.find(">Chapter Two</h2>");
    ASSERT_NE(title, std::string::npos);
    EXPECT_LT(title, one);
    EXPECT_LT(one, two);
    EXPECT_NE(two, std::string::npos);
    EXPECT_NE(document.find("Здравствуй, мир"), std::string::npos) << "UTF-8 text kept";
    EXPECT_NE(document.find("kept\xE2\x80\x94"
                            "always"),
              std::string::npos)
        << "character references read";
    EXPECT_EQ(document.find("scripted"), std::string::npos) << "the book's script is left out";

    // The table of contents leads to the chapter's place in the document, and a line of the
    // last chapter back into the middle of the first, before its paragraph on the lamp.
    const std::size_t contents = document.find("<a ", title);
    ASSERT_LT(contents, one);
    const std::size_t toOne = LinkTarget(document, contents);
    EXPECT_GT(toOne, contents);
    EXPECT_LT(toOne, one);
    const std::size_t lamp = document.find("The lamp was");
    const std::size_t back = document.find("<a ", two);
    ASSERT_NE(back, std::string::npos);
    const std::size_t toLamp = LinkTarget(document, back);
    EXPECT_GT(toLamp, document.find("<img", one));
    EXPECT_LE(toLamp, document.rfind("<p", lamp));

    // The picture is served from the book at the address the document uses.
    EXPECT_NE(document.find("src=\"/resource00000.png\""), std::string::npos);
    const std::optional<ServedReply> picture = book->Entry("resource00000.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->mimeType, "image/png");
    EXPECT_TRUE(picture->body.starts_with("\x89PNG"));
    EXPECT_FALSE(book->Entry("../book.mobi"));
    EXPECT_FALSE(book->Entry("resource00009.png"));
}

INSTANTIATE_TEST_SUITE_P(Stored, MobiBookTest, testing::Values("book.mobi", "packed.mobi", "book.azw3"));

// A KF8 book's style sheet is a flow of its own that every part links to: each part has it,
// bent to the part.
TEST(MobiBookStyle, kf8StyleSheetAppliesToEachPart)
{
    const std::unique_ptr<CServedBook> book = CServedBook::Open(Fixture("book.azw3"), BookFormat::Mobi);
    ASSERT_TRUE(book);
    for (const char* part : {"fx-0", "fx-1", "fx-2"}) {
        const std::string scoped = std::string("#") + part + " h1, #" + part + " h2 { color: rgb(31, 78, 121); }";
        EXPECT_NE(book->Document().find(scoped), std::string::npos) << part;
    }
    EXPECT_EQ(book->Document().find("flow00001.css"), std::string::npos);
}

TEST(MobiBookRefusal, lockedBookIsRefused)
{
    EXPECT_FALSE(CServedBook::Open(Fixture("locked.mobi"), BookFormat::Mobi));
    // The same book unlocked opens: the lock alone refused it.
    std::string bytes = ReadBytes(Fixture("locked.mobi"));
    PutBigEndian(bytes, Record0(bytes) + 12, 0, 2);
    EXPECT_TRUE(OpenBytes(bytes));
}

struct Damage {
    const char* label;
    std::string (*damage)(std::string bytes);
};

const Damage kDamages[] = {
    {"empty", [](std::string) { return std::string(); }},
    {"cut in the record list", [](std::string bytes) { return bytes.substr(0, 90); }},
    {"cut in record 0", [](std::string bytes) { return bytes.substr(0, Record0(bytes) + 40); }},
    {"cut in half", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }},
    {"record 0 past the end of the file", [](std::string bytes) {
         PutBigEndian(bytes, 78, static_cast<std::uint32_t>(bytes.size() + 100), 4);
         return bytes;
     }},
    // libmobi would take the record's size from the gap: four gigabytes.
    {"a record starting before the one ahead of it", [](std::string bytes) {
         PutBigEndian(bytes, 78 + 8 * 2, Record0(bytes) + 10, 4);
         return bytes;
     }},
    {"text longer than any book may be", [](std::string bytes) {
         PutBigEndian(bytes, Record0(bytes) + 4, 0x7FFFFFFF, 4);
         return bytes;
     }},
    {"unknown compression", [](std::string bytes) {
         PutBigEndian(bytes, Record0(bytes), 7, 2);
         return bytes;
     }},
    {"no text records", [](std::string bytes) {
         PutBigEndian(bytes, Record0(bytes) + 8, 0, 2);
         return bytes;
     }},
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.label;
}

class MobiDamageTest : public testing::TestWithParam<std::tuple<const char*, Damage>> { };

TEST_P(MobiDamageTest, damagedBookIsRefused)
{
    const auto& [file, damage] = GetParam();
    EXPECT_FALSE(OpenBytes(damage.damage(ReadBytes(Fixture(file)))));
}

INSTANTIATE_TEST_SUITE_P(Files, MobiDamageTest, testing::Combine(testing::Values("book.mobi", "book.azw3"), testing::ValuesIn(kDamages)),
                         [](const testing::TestParamInfo<std::tuple<const char*, Damage>>& info) {
                             std::string name = std::string(std::get<0>(info.param)) + " " + std::get<1>(info.param).label;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The picture's header is read before anything decodes it.
TEST(MobiBookLimits, pictureTooLargeToDrawIsNotServed)
{
    std::string bytes = ReadBytes(Fixture("book.mobi"));
    const std::size_t header = bytes.find("IHDR");
    ASSERT_NE(header, std::string::npos);
    // 10001 x 10000 pixels: just over the limit.
    PutBigEndian(bytes, header + 4, 10001, 4);
    PutBigEndian(bytes, header + 8, 10000, 4);
    const std::unique_ptr<CServedBook> book = OpenBytes(bytes);
    ASSERT_TRUE(book) << "the text still reads";
    EXPECT_NE(book->Document().find("Chapter Two"), std::string::npos);
    EXPECT_FALSE(book->Entry("resource00000.png"));
}

struct SizeCase {
    const char* label;
    std::string bytes;
    std::optional<PictureHeader> expected;
};

std::string Png(std::uint32_t width, std::uint32_t height)
{
    std::string bytes = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(8, '\0');
    PutBigEndian(bytes, 16, width, 4);
    PutBigEndian(bytes, 20, height, 4);
    return bytes;
}

const SizeCase kSizes[] = {
    {"PNG", Png(640, 480), PictureHeader{"", 640, 480}},
    {"PNG cut short", Png(640, 480).substr(0, 20), std::nullopt},
    {"GIF", std::string("GIF89a\x80\x02\xe0\x01", 10), PictureHeader{"", 640, 480}},
    {"BMP drawn top down", std::string("BM", 2) + std::string(16, '\0') + std::string("\x80\x02\0\0\x20\xfe\xff\xff", 8),
     PictureHeader{"", 640, 480}},
    // A JFIF segment first, then the frame.
    {"JPEG", std::string("\xff\xd8\xff\xe0\0\x06JFIF\xff\xc0\0\x11\x08\x01\xe0\x02\x80", 19) + std::string(12, '\0'),
     PictureHeader{"", 640, 480}},
    {"JPEG without a frame", std::string("\xff\xd8\xff\xe0\0\x06JFIF\xff\xd9", 12) + std::string(10, '\0'), std::nullopt},
    {"not a picture", "<svg/>", std::nullopt},
};

class PictureSizeTest : public testing::TestWithParam<SizeCase> { };

TEST_P(PictureSizeTest, sizeFromHeader)
{
    const std::optional<PictureHeader> size = ReadPictureHeader(GetParam().bytes);
    ASSERT_EQ(size.has_value(), GetParam().expected.has_value());
    if (size) {
        EXPECT_EQ(size->width, GetParam().expected->width);
        EXPECT_EQ(size->height, GetParam().expected->height);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureSizeTest, testing::ValuesIn(kSizes), [](const testing::TestParamInfo<SizeCase>& info) {
    std::string name = info.param.label;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(PictureSizeLimit, limitIsOnPixelsNotOnSide)
{
    EXPECT_FALSE(IsPictureTooLarge(Png(10000, 10000)));
    EXPECT_TRUE(IsPictureTooLarge(Png(10001, 10000)));
    EXPECT_FALSE(IsPictureTooLarge(Png(1000000, 1))) << "a long strip is few pixels";
    // Sides that overflow 32 bits when multiplied.
    EXPECT_TRUE(IsPictureTooLarge(Png(0xFFFFFFFF, 0xFFFFFFFF)));
}

} // namespace
