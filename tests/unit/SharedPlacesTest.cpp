/*
 * Tests the text format in which computers share reading places, together with the rule that picks
 * the newer of two places, the file names and the UTC time stamps. Places built by Place are
 * formatted and parsed back, while handwritten texts test what the parser refuses. Refusal has two
 * levels: a bad header or an oversized text rejects the whole file with a reason, but a bad line
 * is only counted and the others are kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/SharedPlaces.h"

namespace {

// Two well-formed ids of 32 characters. The order matters: kIdB is the greater one, and the merge
// case with equal times relies on that.
const std::string kIdA(32, 'a');
const std::string kIdB(32, 'b');

// Fills in what most cases do not care about: an empty anchor, text size 2 and the computer name
// DESKTOP. The places belong to kIdA unless a case names another id.
SharedPlace Place(std::string volume, std::string file, ReadingProgress progress, std::int64_t changed,
                  const std::string& id = kIdA)
{
    return {std::move(volume), std::move(file), progress, "", 2, changed, "DESKTOP", id};
}

TEST(PlacesFile, RoundTripsOddNamesAnchorsAndEveryStatus)
{
    std::vector<SharedPlace> places = {
        Place("Classics", "Jane Austen - Emma.htm", {1, 63}, 1798000000),
        Place("Odd\tvolume", "line\nbreak back\r.htm", {0, 100}, 0),
        Place("V", "bad \xff\xfe utf8.txt", {0, 40}, 4102444799), // unread, percentage kept
    };
    // Quotes, a backslash and, further down, a tab in the computer name must survive, although the
    // tab is also the separator between fields.
    places[0].anchor = "p/3/1#ch2 17 It was a \"truth\"\\ universally";
    places[0].textSize = 4;
    places[2].computerName = "LAPTOP \t of mine";
    const std::string text = FormatPlacesFile({kIdA, "DESKTOP"}, "token1", places);
    // The first line has four fields separated by tabs: the format name, version 1, the id of the
    // writing computer and the write token.
    EXPECT_EQ(text.substr(0, text.find('\n')), "folionex-places\t1\t" + kIdA + "\ttoken1");

    std::string why;
    const std::optional<PlacesFile> file = ParsePlacesFile(text, why);
    ASSERT_TRUE(file) << why;
    EXPECT_EQ(file->computerId, kIdA);
    EXPECT_EQ(file->writeToken, "token1");
    EXPECT_EQ(file->refusedLines, 0u);
    ASSERT_EQ(file->places.size(), places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        const SharedPlace& read = file->places[i];
        EXPECT_EQ(read.volume, places[i].volume);
        EXPECT_EQ(read.file, places[i].file);
        EXPECT_EQ(read.progress, places[i].progress);
        EXPECT_EQ(read.anchor, places[i].anchor);
        EXPECT_EQ(read.textSize, places[i].textSize);
        EXPECT_EQ(read.changedUtc, places[i].changedUtc);
        EXPECT_EQ(read.computerName, places[i].computerName);
        // The lines of places carry no id, so the parser has to copy it from the header into the
        // places.
        EXPECT_EQ(read.computerId, kIdA);
    }
}

struct RefusedFile {
    const char* label;
    std::string content;
};

class WholeFileRefused : public ::testing::TestWithParam<RefusedFile> { };

TEST_P(WholeFileRefused, SaysWhy)
{
    std::string why;
    EXPECT_FALSE(ParsePlacesFile(GetParam().content, why)) << GetParam().label;
    EXPECT_FALSE(why.empty());
}

// The labels hold spaces and an apostrophe, which test names do not allow, so the index names the
// case. The last text has a valid header followed by kMaxPlacesFileBytes of filler, so it is over
// the limit by the length of the header.
INSTANTIATE_TEST_SUITE_P(
    Files, WholeFileRefused,
    ::testing::Values(RefusedFile{"empty", ""}, RefusedFile{"binary", std::string("\x00\xff\x13\x37garbage", 11)},
                      RefusedFile{"another program's", "some-other-format\t1\t" + kIdA + "\tt\n"},
                      RefusedFile{"a newer version", "folionex-places\t99\t" + kIdA + "\tt\n"},
                      RefusedFile{"no id", "folionex-places\t1\tnot-an-id\tt\n"},
                      RefusedFile{"too large", "folionex-places\t1\t" + kIdA + "\tt\n" + std::string(kMaxPlacesFileBytes, 'x')}),
    [](const testing::TestParamInfo<RefusedFile>& info) { return "case" + std::to_string(info.index); });

// A line that does not parse, or names something that is not a book of a volume, is left out;
// the rest of the file is read.
TEST(PlacesFile, RefusesBadLinesAndKeepsTheOthers)
{
    // The eight fields are volume, file, status, percentage, text size, time, computer name and
    // anchor. The anchor is empty here, but the tab in front of it is still required; the same
    // line without that tab is among the bad ones.
    const std::string good = "Vol\tA - B.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n";
    // Most entries spoil one field of the good line. Status and percentage must agree, so "done"
    // with 50 and "unread" with 100 are refused, as is 101. A date must exist in the calendar,
    // which 30 February does not, and both seven and nine fields are wrong.
    const std::vector<std::string> bad = {
        "..\tA - B.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\t../../etc/passwd\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\tsub/file.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\ta\\\\b.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "\tA - B.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\tA - B.htm\treading\t101\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\tA - B.htm\tdone\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\tA - B.htm\tunread\t100\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\tA - B.htm\treading\t50\t2\t2026-02-30T21:40:05Z\tLAPTOP\t\n",
        "Vol\tA - B.htm\treading\t50\t2\tyesterday\tLAPTOP\t\n",
        "Vol\tA - B.htm\treading\t50\tbig\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        "Vol\tA - B.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\n",
        "Vol\tA - B.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\tanchor\textra\n",
        "Vol\tA \\q B.htm\treading\t50\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n",
        std::string(1, '\0') + "\n",
    };
    std::string content = "folionex-places\t1\t" + kIdB + "\tt\n" + good;
    for (const std::string& line : bad)
        content += line;
    std::string why;
    const std::optional<PlacesFile> file = ParsePlacesFile(content, why);
    ASSERT_TRUE(file) << why;
    ASSERT_EQ(file->places.size(), 1u);
    EXPECT_EQ(file->places[0].file, "A - B.htm");
    EXPECT_EQ(file->places[0].progress, (ReadingProgress{1, 50}));
    // Each entry is exactly one line, so the count of refused lines must equal the number of
    // entries.
    EXPECT_EQ(file->refusedLines, bad.size());
}

struct MergeCase {
    const char* label;
    SharedPlace here;
    SharedPlace there;
    bool thereWins;
};

class MergeRule : public ::testing::TestWithParam<MergeCase> { };

TEST_P(MergeRule, TheNewestWinsTiesByComputerId)
{
    const MergeCase& c = GetParam();
    // Both directions are checked because each computer does the comparison from its own side.
    // Exactly one of the two calls may say yes, or the computers would end up with different
    // places.
    EXPECT_EQ(IsNewer(c.there, c.here), c.thereWins) << c.label;
    EXPECT_EQ(IsNewer(c.here, c.there), !c.thereWins) << c.label;
}

constexpr std::int64_t kEvening = 1797969600; // 2026-12-22 20:00 UTC

// Only the time decides, never the progress: a reset to 0 percent made one second later beats 80
// percent. With equal times the greater id wins, so kIdB beats kIdA.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRule,
    ::testing::Values(
        MergeCase{"newer here", Place("V", "b.htm", {1, 40}, kEvening + 60), Place("V", "b.htm", {1, 63}, kEvening, kIdB), false},
        MergeCase{"newer there", Place("V", "b.htm", {1, 40}, kEvening), Place("V", "b.htm", {1, 63}, kEvening + 60, kIdB), true},
        MergeCase{"the same second: the greater id", Place("V", "b.htm", {1, 40}, kEvening), Place("V", "b.htm", {1, 63}, kEvening, kIdB), true},
        MergeCase{"a reset there after reading here", Place("V", "b.htm", {1, 80}, kEvening), Place("V", "b.htm", {0, 0}, kEvening + 1, kIdB), true},
        MergeCase{"finished here after reading there", Place("V", "b.htm", {0, 100}, kEvening + 1), Place("V", "b.htm", {1, 99}, kEvening, kIdB), false},
        MergeCase{"a state of long ago loses to any", Place("V", "b.htm", {1, 90}, 0), Place("V", "b.htm", {1, 1}, 1, kIdB), true},
        // Clocks a few minutes apart: the stated times decide, as both computers see them.
        MergeCase{"a clock three minutes ahead there", Place("V", "b.htm", {1, 50}, kEvening + 120), Place("V", "b.htm", {1, 45}, kEvening + 180, kIdB), true}),
    [](const testing::TestParamInfo<MergeCase>& info) { return "case" + std::to_string(info.index); });

TEST(PlacesFileNames, AreThisComputersOwnAndSkipCopies)
{
    const ComputerIdentity computer{kIdA, "Jane's Laptop/../x"};
    const std::string name = PlacesFileName(computer);
    // The apostrophe, the blank and both slashes each become an underscore, so a computer name
    // cannot lead into another folder. Dots inside the name stay.
    EXPECT_EQ(name, "Jane_s_Laptop_.._x-" + kIdA + ".folionex-places");
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_TRUE(IsPlacesFileName(name));
    // Extra text between the id and the extension marks a conflict copy, which must not be read as
    // the file of a computer.
    EXPECT_FALSE(IsPlacesFileName("DESKTOP-" + kIdB + ".sync-conflict-20261218-214005-ABCDEFG.folionex-places"));
    EXPECT_FALSE(IsPlacesFileName(".syncthing.DESKTOP-" + kIdB + ".folionex-places.tmp"));
    EXPECT_FALSE(IsPlacesFileName(".hidden.folionex-places"));
    EXPECT_FALSE(IsPlacesFileName("notes.txt"));
    // A leading dot is replaced too, so ".." becomes "_."; a name starting with a dot would be
    // refused by IsPlacesFileName.
    EXPECT_EQ(PlacesFileName({kIdA, ".."}), "_.-" + kIdA + ".folionex-places");
}

TEST(UtcTimes, RoundTripAndRefuseWhatIsNoTime)
{
    // A wrong clock elsewhere may stamp a year before 1000, which must still read back.
    for (const std::int64_t time : {std::int64_t{0}, std::int64_t{951782400}, kEvening, std::int64_t{4102444799},
                                    std::int64_t{-31083523200}})
        EXPECT_EQ(ParseUtc(FormatUtc(time)), time) << FormatUtc(time);
    EXPECT_EQ(FormatUtc(kEvening), "2026-12-22T20:00:00Z");
    EXPECT_EQ(FormatUtc(-31083523200), "0985-01-01T00:00:00Z");
    // These differ from the valid form by a blank in place of the T, month 13, hour 24, a missing
    // Z and a sign in the year. The sign matters because a lenient number parser would accept
    // "+026".
    for (const char* text : {"2026-12-23 20:00:00Z", "2026-13-01T00:00:00Z", "2026-12-23T24:00:00Z", "2026-12-23T20:00:00",
                             "+026-12-23T20:00:00Z", ""})
        EXPECT_FALSE(ParseUtc(text)) << text;
}

} // namespace
