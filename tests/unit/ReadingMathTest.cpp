/*
 * Pins down the arithmetic behind reading positions, scroll speed and the stored reading status,
 * mostly through tables of named cases. Positions and percentages are checked in both directions,
 * so that a jump to a percentage reads back as that same percentage. Other tables cover keeping
 * the place when the content height changes, and what is stored when a book is marked and left.
 * Many rows sit on or just past a limit, or need a product too large for 32 bits, so a change in
 * rounding, clamping or integer width shows up as a failing row.
 */
#include "catalog/ReadingMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <utility>

// GoogleTest finds this through the namespace of its argument, so it must stay outside the unnamed
// namespace below. It makes failure messages show both fields by name.
void PrintTo(const ReadingProgress& progress, std::ostream* out)
{
    *out << "{isReading " << progress.isReading << ", percent " << progress.percent << "}";
}

namespace {

// Works for any case type with a name field. The names become part of the test names, so they must
// be unique within a table and hold only letters and digits.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Used in both directions: one test computes percent from position, the other computes position
// from percent.
struct PercentCase {
    const char* name;
    std::int32_t position;
    std::int32_t height;
    std::int32_t percent;
};

class PercentOfPositionTest : public testing::TestWithParam<PercentCase> { };

// The result is truncated and held to 0..99. Position 1999 of 2000 is 99.95 and gives 99, and the
// very end also gives 99, so reaching the end does not by itself produce the 100 of a finished
// book. A height of zero or less gives 0.
TEST_P(PercentOfPositionTest, IsAWholePercentageBelowOneHundred)
{
    const PercentCase& c = GetParam();
    EXPECT_EQ(PercentOfPosition(c.position, c.height), c.percent);
}

// In ProductPastThirtyTwoBits, 30,000,000 * 100 is 3,000,000,000, more than a 32-bit int holds, so
// the multiplication must be done in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentOfPositionTest,
    testing::Values(PercentCase{"Top", 0, 1000, 0},
                    PercentCase{"Middle", 450, 1000, 45},
                    PercentCase{"Truncated", 1999, 2000, 99},
                    PercentCase{"BelowOnePercent", 9, 1000, 0},
                    PercentCase{"ExactlyOneHundredLowered", 1000, 1000, 99},
                    PercentCase{"PastTheEndLowered", 2500, 1000, 99},
                    PercentCase{"NoBodyReadsAsZeroOfOne", 0, 1, 0},
                    PercentCase{"ZeroHeight", 300, 0, 0},
                    PercentCase{"NegativeHeight", 300, -1000, 0},
                    PercentCase{"NegativePosition", -40, 1000, 0},
                    PercentCase{"ProductPastThirtyTwoBits", 30'000'000, 40'000'000, 75},
                    PercentCase{"LargestValues", INT_MAX - 1, INT_MAX, 99}),
    CaseName<PercentCase>);

class OffsetOfPercentTest : public testing::TestWithParam<PercentCase> { };

// The offset is rounded up, since rounding down could land in the percentage before. 33 % of 7891
// is 2604.03; offset 2604 would read back as 32, while 2605 reads back as 33.
TEST_P(OffsetOfPercentTest, StartsItsPercentage)
{
    const PercentCase& c = GetParam();
    EXPECT_EQ(OffsetOfPercent(c.percent, c.height), c.position);
    // What the offset is read back as, once the book is there.
    if (c.height > 0 && c.percent > 0 && c.percent < 100) {
        // A finished book is left out because its offset of 1000 in 1000 reads back as 99, not
        // 100.
        EXPECT_EQ(PercentOfPosition(c.position, c.height), c.percent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OffsetOfPercentTest,
    testing::Values(PercentCase{"Top", 0, 1000, 0},
                    PercentCase{"Middle", 450, 1000, 45},
                    PercentCase{"RoundsUpIntoItsPercentage", 2605, 7891, 33},
                    PercentCase{"Finished", 1000, 1000, 100},
                    PercentCase{"PastOneHundredHeld", 1000, 1000, 250},
                    PercentCase{"NegativeHeld", 0, 1000, -5},
                    PercentCase{"ZeroHeight", 0, 0, 45},
                    PercentCase{"ProductPastThirtyTwoBits", 30'000'000, 40'000'000, 75}),
    CaseName<PercentCase>);

// An empty scrollTo means the view is to be left where it is, which is different from scrolling to
// 0.
struct ReflowCase {
    const char* name;
    std::int32_t offset;
    std::int32_t oldHeight;
    std::int32_t newHeight;
    std::optional<std::int32_t> scrollTo;
};

class ReflowedOffsetTest : public testing::TestWithParam<ReflowCase> { };

// The new offset is offset * newHeight / oldHeight, truncated: 333 * 500 / 1000 is 166.5 and gives
// 166. Without a usable old height there is no proportion, so the result is empty, while a new
// height of 0 gives offset 0. Negative offsets become 0, and a quotient too large for 32 bits is
// held at INT_MAX.
TEST_P(ReflowedOffsetTest, KeepsTheProportionAtTheTop)
{
    const ReflowCase& c = GetParam();
    EXPECT_EQ(ReflowedOffset(c.offset, c.oldHeight, c.newHeight), c.scrollTo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReflowedOffsetTest,
    testing::Values(ReflowCase{"Grown", 500, 1000, 2000, 1000},
                    ReflowCase{"ShrunkTruncated", 333, 1000, 500, 166},
                    ReflowCase{"AtTheTop", 0, 1000, 3000, 0},
                    ReflowCase{"UnchangedHeightLeavesTheView", 500, 1000, 1000, std::nullopt},
                    ReflowCase{"UnknownOldHeight", 500, 0, 2000, std::nullopt},
                    ReflowCase{"NegativeOldHeight", 500, -1, 2000, std::nullopt},
                    ReflowCase{"ContentGone", 500, 1000, 0, 0},
                    ReflowCase{"ProductPastThirtyTwoBits", 2'000'000, 3'000'000, 4'000'000, 2'666'666},
                    ReflowCase{"NegativeOffset", -50, 1000, 2000, 0},
                    ReflowCase{"QuotientPastThirtyTwoBits", INT_MAX, 1, 2, INT_MAX}),
    CaseName<ReflowCase>);

struct DigitCase {
    int digit;
    std::int32_t period;
};

class DigitSpeedTest : public testing::TestWithParam<DigitCase> { };

// Goes through both steps, digit to percentage and percentage to period. A shorter period is
// faster: 1 is the slowest digit, the speed rises up to 9, and 0 is the fastest of all.
TEST_P(DigitSpeedTest, GivesItsPeriod)
{
    const auto percent = SpeedPercentForDigit(GetParam().digit);
    // Must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(percent.has_value());
    EXPECT_EQ(ScrollTimeForPercent(*percent), GetParam().period);
}

INSTANTIATE_TEST_SUITE_P(Digits, DigitSpeedTest,
                         testing::Values(DigitCase{0, 25}, DigitCase{1, 594}, DigitCase{2, 525},
                                         DigitCase{3, 439}, DigitCase{4, 358}, DigitCase{5, 283},
                                         DigitCase{6, 203}, DigitCase{7, 145}, DigitCase{8, 94},
                                         DigitCase{9, 53}),
                         [](const testing::TestParamInfo<DigitCase>& info) {
                             // DigitCase has no name field, so CaseName cannot be used here.
                             return "Digit" + std::to_string(info.param.digit);
                         });

TEST(DigitSpeed, OnlyDigitsSelectASpeed)
{
    EXPECT_EQ(SpeedPercentForDigit(-1), std::nullopt);
    EXPECT_EQ(SpeedPercentForDigit(10), std::nullopt);
    EXPECT_EQ(SpeedPercentForDigit('1'), std::nullopt); // a character code, not a digit
}

TEST(DigitKeys, AreTheMainRowByPlace)
{
    // For codes 2 to 10 the digit is one less than the code, and 11 is the exception that gives 0.
    // The neighbours 1 and 12 check both ends of the row.
    const std::pair<std::uint32_t, std::optional<int>> cases[] = {
        {2, 1},
        {3, 2},
        {10, 9},
        {11, 0},
        {1, std::nullopt}, // Esc
        {12, std::nullopt}, // the minus key beside 0
        {79, std::nullopt}, // the keypad's 1
        {0, std::nullopt},
    };
    for (const auto& [code, digit] : cases)
        EXPECT_EQ(DigitOfTopRowKey(code), digit) << "key code " << code;
}

// The percentage is held to 0..100 and then spread over the range from 25 to 600. It has to be
// held before it is multiplied, or INT_MAX could overflow.
TEST(ScrollTime, PercentSpansTheSliderAndStaysOnIt)
{
    EXPECT_EQ(ScrollTimeForPercent(0), kFastestScrollTime);
    EXPECT_EQ(ScrollTimeForPercent(100), kSlowestScrollTime);
    EXPECT_EQ(ScrollTimeForPercent(50), 312); // 287.5 + 25 truncated
    EXPECT_EQ(ScrollTimeForPercent(-5), kFastestScrollTime);
    EXPECT_EQ(ScrollTimeForPercent(INT_MAX), kSlowestScrollTime);
}

TEST(StoredSettings, TextSizeIsHeldWithinTheFiveLevels)
{
    EXPECT_EQ(ClampTextSize(INT_MIN), 0);
    EXPECT_EQ(ClampTextSize(-1), 0);
    EXPECT_EQ(ClampTextSize(0), 0);
    EXPECT_EQ(ClampTextSize(2), 2);
    EXPECT_EQ(ClampTextSize(4), 4);
    EXPECT_EQ(ClampTextSize(5), 4);
    EXPECT_EQ(ClampTextSize(INT_MAX), 4);
}

// The limits are written as numbers here, unlike in the test above, so changing the named
// constants does not silently move what this test expects.
TEST(StoredSettings, ScrollTimeIsHeldWithinTheSlider)
{
    EXPECT_EQ(ClampScrollTime(INT_MIN), 25);
    EXPECT_EQ(ClampScrollTime(0), 25);
    EXPECT_EQ(ClampScrollTime(24), 25);
    EXPECT_EQ(ClampScrollTime(25), 25);
    EXPECT_EQ(ClampScrollTime(287), 287);
    EXPECT_EQ(ClampScrollTime(600), 600);
    EXPECT_EQ(ClampScrollTime(601), 600);
    EXPECT_EQ(ClampScrollTime(INT_MAX), 600);
}

// The first field is the reading status and the second the percentage. Finished means 100 while
// not being read; {1, 100} is still a book being read.
constexpr ReadingProgress kReadingAt30{1, 30};
constexpr ReadingProgress kUnreadAt10{0, 10};
constexpr ReadingProgress kFinished{0, 100};

// When loaded is false, position and height must have no effect: the NotLoaded rows carry 450 of
// 1000 and still expect the old percentage.
struct MarkAndExitCase {
    const char* name;
    ReadingProgress before;
    bool loaded;
    std::int32_t position;
    std::int32_t height;
    bool markAsRead;
    ReadingProgress after;
};

class MarkAndExitTest : public testing::TestWithParam<MarkAndExitCase> { };

// A loaded book takes its percentage from the position, and yes sets it to being read. No leaves
// an unread book unread but still updates its percentage, from 10 to 45 in the table. A finished
// book answered with no keeps its 100, which the new position would otherwise overwrite.
TEST_P(MarkAndExitTest, StoresStatusAndPercentage)
{
    const MarkAndExitCase& c = GetParam();
    const MarkAndExitState state{c.before, c.loaded, c.position, c.height};
    EXPECT_EQ(AfterMarkAndExit(state, c.markAsRead), c.after);
    // A book being read is not asked about, so no answer can change what is stored.
    if (!MarkAndExitAsks(c.before)) {
        EXPECT_EQ(AfterMarkAndExit(state, !c.markAsRead), c.after);
    }
}

// Loaded rows sit at 450 of 1000 pixels: 45 %.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkAndExitTest,
    testing::Values(
        MarkAndExitCase{"Reading", kReadingAt30, true, 450, 1000, false, {1, 45}},
        MarkAndExitCase{"UnreadYes", kUnreadAt10, true, 450, 1000, true, {1, 45}},
        MarkAndExitCase{"UnreadNoKeepsPercentForLater", kUnreadAt10, true, 450, 1000, false, {0, 45}},
        MarkAndExitCase{"UnreadNoAtTheEndStaysUnread", kUnreadAt10, true, 1000, 1000, false, {0, 99}},
        MarkAndExitCase{"FinishedYes", kFinished, true, 450, 1000, true, {1, 45}},
        MarkAndExitCase{"FinishedNo", kFinished, true, 450, 1000, false, kFinished},
        MarkAndExitCase{"ReadingAtTheEnd", kReadingAt30, true, 1000, 1000, false, {1, 99}},
        MarkAndExitCase{"ReadingAtHundredByHand", {1, 100}, true, 450, 1000, false, {1, 45}},
        MarkAndExitCase{"ReadingZeroHeight", kReadingAt30, true, 450, 0, false, {1, 0}},
        MarkAndExitCase{"PdfReading", kReadingAt30, true, 0, 1, false, {1, 0}},
        MarkAndExitCase{"PdfFinishedNo", kFinished, true, 0, 1, false, kFinished},
        MarkAndExitCase{"NotLoadedReading", kReadingAt30, false, 450, 1000, false, kReadingAt30},
        MarkAndExitCase{"NotLoadedUnreadYes", kUnreadAt10, false, 450, 1000, true, {1, 10}},
        MarkAndExitCase{"NotLoadedUnreadNo", kUnreadAt10, false, 450, 1000, false, kUnreadAt10},
        MarkAndExitCase{"NotLoadedFinishedYes", kFinished, false, 450, 1000, true, {1, 100}},
        MarkAndExitCase{"NotLoadedFinishedNo", kFinished, false, 450, 1000, false, kFinished}),
    CaseName<MarkAndExitCase>);

TEST(MarkAndExit, AsksOnlyWhenTheBookIsNotBeingRead)
{
    EXPECT_FALSE(MarkAndExitAsks(kReadingAt30));
    // The status alone decides: a book being read at 100 % is not asked about.
    EXPECT_FALSE(MarkAndExitAsks({1, 100}));
    EXPECT_TRUE(MarkAndExitAsks(kUnreadAt10));
    EXPECT_TRUE(MarkAndExitAsks(kFinished));
}

TEST(Finished, YesFinishesAnyBookAndNoChangesNothing)
{
    for (const ReadingProgress& before : {kReadingAt30, kUnreadAt10, kFinished, ReadingProgress{1, 100}}) {
        EXPECT_EQ(AfterFinished(before, true), kFinished);
        EXPECT_EQ(AfterFinished(before, false), before);
    }
}

} // namespace

// The period is the milliseconds spent on one pixel, so 1440 pixels at 500 ms take 720 s, shown as
// 12 min. Exactly one hour is shown without minutes. 25 s counts as under a minute, while 53.4 s
// is rounded up to one.
TEST(ReadingMathTest, timeLeftIsTheHeightLeftAtTheScrollSpeed)
{
    struct Case {
        std::int64_t chapterPixels; // < 0: no chapters
        std::int64_t bookPixels;
        std::int32_t period;
        const char* shown;
    };
    const Case cases[] = {
        {1440, 26400, 500, "Chapter 12 min \u00B7 Book 3 h 40 min"},
        {-1, 26400, 500, "Book 3 h 40 min"},
        {50, 7200, 500, "Chapter under 1 min \u00B7 Book 1 h"},
        {89, 89, 600, "Chapter 1 min \u00B7 Book 1 min"}, // 53.4 s round to a minute
        {0, 0, 287, "Chapter under 1 min \u00B7 Book under 1 min"},
        {-1, 2400, 1, "Book 1 min"}, // a period out of range is taken as the fastest (25 ms)
        {-1, -40, 287, "Book under 1 min"},
    };
    for (const Case& c : cases) {
        // The -1 that stands for no chapters must bypass ScrollSeconds and reach TimeLeftText as
        // it is, which then leaves the chapter part out. A negative book height does go through
        // ScrollSeconds and is shown as under 1 min.
        const std::int64_t chapter = c.chapterPixels < 0 ? -1 : ScrollSeconds(c.chapterPixels, c.period);
        EXPECT_EQ(TimeLeftText(chapter, ScrollSeconds(c.bookPixels, c.period)), c.shown) << c.bookPixels;
    }
}
