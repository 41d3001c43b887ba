/*
 * Checks the one-line text form of a reading position and the choice of where a book reopens.
 * Anchors are written with FormatAnchor and read back with ParseAnchor, which must return an equal
 * anchor unless the text had to be shortened or the id dropped to fit. An anchor that cannot be
 * written gives an empty string, and malformed text gives no anchor. PlaceToOpenAt then picks
 * between a stored offset, the anchor and a percentage.
 */
#include "catalog/ContentAnchor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// gtest looks for PrintTo in the namespace of the argument's types, so this stands outside the
// unnamed namespace below.
void PrintTo(const ContentAnchor& anchor, std::ostream* out)
{
    *out << FormatAnchor(anchor);
}

namespace {

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    // gtest allows only letters, digits and underscores in this suffix and wants it unique within
    // a suite, so case names have no spaces.
    return info.param.name;
}

// The text form must stay one line of printable text within its size, for any anchor.
void ExpectOneShortLine(const std::string& text)
{
    EXPECT_LE(text.size(), kMaxAnchorBytes);
    for (const char c : text) {
        // Without the cast, a signed char would make UTF-8 bytes negative: 0xC3 would be -61,
        // below 0x20, and be taken for a control byte.
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << "byte " << int(c) << " in " << text;
    }
}

struct RoundTripCase {
    const char* name;
    ContentAnchor anchor;
};

class AnchorRoundTripTest : public testing::TestWithParam<RoundTripCase> { };

TEST_P(AnchorRoundTripTest, ReadsBackAsWritten)
{
    const std::string text = FormatAnchor(GetParam().anchor);
    ExpectOneShortLine(text);
    // An empty string is how FormatAnchor refuses an anchor, so it is ruled out before reading
    // back.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(ParseAnchor(text), GetParam().anchor);
}

// A web anchor holds path, id, offset and text. An empty path and an empty text are both valid,
// and a page's part may equal kPageParts, its upper end.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorRoundTripTest,
    testing::Values(
        RoundTripCase{"Paragraph", WebAnchor{{3, 0, 12}, "", 57, "Once upon a time"}},
        RoundTripCase{"WithId", WebAnchor{{1}, "chapter-2", 0, "Chapter Two"}},
        RoundTripCase{"BodyItself", WebAnchor{{}, "", 5, "loose text"}},
        RoundTripCase{"EmptyText", WebAnchor{{0}, "", 0, ""}},
        // Every byte the form uses for itself, in the text and in the id.
        RoundTripCase{"SeparatorsInText", WebAnchor{{2}, "a;b=c%d", 9, "50% off; x=y\ttab\nline\x7f"}},
        RoundTripCase{"Unicode", WebAnchor{{4, 1}, "\xC3\xA9t\xC3\xA9", 3, "\xE2\x80\x9CQuoted\xE2\x80\x9D \xF0\x9F\x93\x96"}},
        RoundTripCase{"PageTop", PageAnchor{0, 0}},
        RoundTripCase{"PageBottom", PageAnchor{411, kPageParts}},
        RoundTripCase{"PageMiddle", PageAnchor{7, 3456}}),
    CaseName<RoundTripCase>);

struct FitCase {
    const char* name;
    WebAnchor anchor;
    bool keepsId;
    std::size_t textChars; // of the text read back
};

class AnchorFitTest : public testing::TestWithParam<FitCase> { };

// Too much for one line: the text is shortened on a character's edge, then the id goes.
TEST_P(AnchorFitTest, KeepsWithinItsSize)
{
    const FitCase& c = GetParam();
    const std::string text = FormatAnchor(c.anchor);
    ExpectOneShortLine(text);
    const auto back = ParseAnchor(text);
    ASSERT_TRUE(back);
    const auto& web = std::get<WebAnchor>(*back);
    EXPECT_EQ(web.path, c.anchor.path);
    EXPECT_EQ(web.offset, c.anchor.offset);
    EXPECT_EQ(web.id, c.keepsId ? c.anchor.id : "");
    EXPECT_EQ(web.text, c.anchor.text.substr(0, web.text.size())) << "a prefix of the text";
    std::size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the four bytes F0 9F
    // 93 96 count as one.
    for (const char ch : web.text)
        chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    EXPECT_EQ(chars, c.textChars);
}

std::string Repeated(const std::string& part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// In WideCharactersShortened the 20-byte id stays and the text drops from 64 characters to 63, or
// 252 bytes. In EscapedCharactersCount each "%" is written as three bytes, yet the limit counts
// characters, so 64 remain at 192 bytes. In HugeIdDropped the id of 400 bytes goes and the short
// text stays whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorFitTest,
    testing::Values(
        FitCase{"LongTextKeepsItsFirst64", {{1}, "", 0, Repeated("word ", 40)}, false, kAnchorTextChars},
        // 64 four-byte characters are 256 bytes: with a long id, the text gives way first.
        FitCase{"WideCharactersShortened", {{1, 2}, Repeated("i", 20), 0, Repeated("\xF0\x9F\x93\x96", 70)}, true, 63},
        FitCase{"EscapedCharactersCount", {{1}, "", 0, Repeated("%", 70)}, false, 64},
        FitCase{"HugeIdDropped", {{1}, Repeated("x", 400), 8, "text"}, false, 4}),
    CaseName<FitCase>);

TEST(AnchorFormat, PathDeeperThanAnyBookIsNotKept)
{
    WebAnchor deep{std::vector<std::uint32_t>(kMaxAnchorDepth + 1, 0), "", 0, "x"};
    // Each of these is one step outside its range: a level too deep, a page below 0, a part above
    // kPageParts.
    EXPECT_EQ(FormatAnchor(deep), "");
    EXPECT_EQ(FormatAnchor(PageAnchor{-1, 0}), "");
    EXPECT_EQ(FormatAnchor(PageAnchor{0, kPageParts + 1}), "");
}

struct RefusedCase {
    const char* name;
    const char* text;
};

class AnchorRefusedTest : public testing::TestWithParam<RefusedCase> { };

TEST_P(AnchorRefusedTest, IsNoAnchor)
{
    EXPECT_FALSE(ParseAnchor(GetParam().text));
}

// Most cases break one rule of a form like "web;at=1;path=1;text=x". The 20-digit number is too
// large even for 64 bits, so the reader must notice overflow, not wrap round. "1..2" and "1."
// leave a path step empty, and an escape needs two hex digits after its "%".
INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorRefusedTest,
    testing::Values(RefusedCase{"Empty", ""}, RefusedCase{"KindOnly", "web"}, RefusedCase{"UnknownKind", "epub;at=1"},
                    RefusedCase{"MissingText", "web;at=1;path=1"}, RefusedCase{"MissingPath", "web;at=1;text=x"},
                    RefusedCase{"NegativeOffset", "web;at=-1;path=1;text=x"},
                    RefusedCase{"HugeNumber", "web;at=99999999999999999999;path=1;text=x"},
                    RefusedCase{"BadPath", "web;at=1;path=1..2;text=x"},
                    RefusedCase{"PathEndsInDot", "web;at=1;path=1.;text=x"},
                    RefusedCase{"BadEscape", "web;at=1;path=1;text=%G0"},
                    RefusedCase{"CutEscape", "web;at=1;path=1;text=ab%4"},
                    RefusedCase{"FieldTwice", "web;at=1;at=2;path=1;text=x"},
                    RefusedCase{"FieldWithoutValue", "web;at=1;path=1;text=x;junk"},
                    RefusedCase{"Tab", "web;at=1;path=1;text=a\tb"},
                    RefusedCase{"PageBeyondItsEnd", "pdf;page=1;at=10001"},
                    RefusedCase{"PageWithoutNumber", "pdf;at=5"}),
    CaseName<RefusedCase>);

TEST(AnchorParse, PassesOverFieldsOfALaterVersion)
{
    // An unknown field is passed over only if it has a value: "zoom=2" is accepted here, while
    // "junk" is refused above.
    EXPECT_EQ(ParseAnchor("pdf;page=3;at=10;zoom=2"), ContentAnchor(PageAnchor{3, 10}));
    EXPECT_FALSE(ParseAnchor(std::string(2 * kMaxAnchorBytes + 1, 'x')));
}

struct OpeningCase {
    const char* name;
    std::string anchor;
    std::int32_t offsetWidth;
    std::int32_t width;
    OpeningPlace place;
    // -1 stands for a state that has no offset, while 0 is a real offset at the start.
    std::int32_t offset = 0;
};

class PlaceToOpenAtTest : public testing::TestWithParam<OpeningCase> { };

TEST_P(PlaceToOpenAtTest, PicksTheOffsetOnlyAtItsOwnWidth)
{
    const OpeningCase& c = GetParam();
    ReadingState state;
    state.anchor = c.anchor;
    state.offsetWidth = c.offsetWidth;
    state.offset = c.offset;
    EXPECT_EQ(PlaceToOpenAt(state, c.width), c.place);
}

// This has to parse: with a damaged anchor the cases that expect Anchor would fall through to
// Percentage.
const std::string kAnchor = "web;at=0;path=4;text=Chapter";

// Equal widths give the offset, whatever the anchor. Otherwise an anchor that parses wins, and a
// damaged or empty one leaves the percentage. The exception is width 0 with no anchor, where an
// offset of 0 is still used but -1 gives the percentage.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceToOpenAtTest,
    testing::Values(OpeningCase{"SameWidth", kAnchor, 640, 640, OpeningPlace::Offset},
                    OpeningCase{"OtherWidth", kAnchor, 640, 900, OpeningPlace::Anchor},
                    // Another computer's state: its width means nothing here.
                    OpeningCase{"WidthUnknown", kAnchor, 0, 640, OpeningPlace::Anchor},
                    OpeningCase{"StoredBeforeAnchors", "", 0, 640, OpeningPlace::Offset},
                    OpeningCase{"AnotherComputersPercentageAlone", "", 0, 640, OpeningPlace::Percentage, -1},
                    OpeningCase{"OtherWidthNoAnchor", "", 640, 900, OpeningPlace::Percentage},
                    OpeningCase{"OtherWidthDamagedAnchor", "web;at=x", 640, 900, OpeningPlace::Percentage},
                    OpeningCase{"SameWidthDamagedAnchor", "web;at=x", 640, 640, OpeningPlace::Offset}),
    CaseName<OpeningCase>);

} // namespace
