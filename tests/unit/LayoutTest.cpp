/*
 * Checks the library window's layout arithmetic on plain numbers, with no window involved.
 * Anchoring cases go through FindAnchorRule and then AnchoredRect, column cases through
 * ScaledColumnWidths, and both compare with literal results. A few plain tests add what single
 * cases cannot show: the order of the anchoring table, a bound on the column sum over many widths,
 * and the timer period.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "library/core/Layout.h"

namespace {

struct ResizeCase {
    int controlId;
    Rect before;
    // The change in size of the client area, not the new size. Control 1009 with dx 200 goes from
    // 446..672 to 646..872 and keeps its width; 1002 keeps its left edge and only its right one
    // goes from 670 to 870.
    int dx, dy;
    Rect after;
};

class AnchoringTest : public ::testing::TestWithParam<ResizeCase> { };

TEST_P(AnchoringTest, ControlFollowsTheTable)
{
    const ResizeCase& c = GetParam();
    const auto rule = FindAnchorRule(c.controlId);
    // A control without a rule stays where it is, as the cases for 1005, 1001, 1004 and 1 expect.
    const Rect moved = rule ? AnchoredRect(*rule, c.before, c.dx, c.dy) : c.before;
    EXPECT_EQ(moved, c.after);
}

// Template positions of the library window's controls, in pixels, and where they are
// after the client area grew by (200, 100) or shrank by (-30, -20).
INSTANTIATE_TEST_SUITE_P(
    LibraryWindow, AnchoringTest,
    ::testing::Values(
        ResizeCase{1009, {446, 13, 672, 50}, 200, 100, {646, 13, 872, 50}},
        ResizeCase{1011, {312, 57, 422, 85}, 200, 100, {512, 57, 622, 85}},
        ResizeCase{1003, {436, 57, 546, 85}, 200, 100, {636, 57, 746, 85}},
        ResizeCase{1027, {548, 299, 604, 315}, 200, 100, {748, 399, 804, 415}},
        ResizeCase{1010, {14, 293, 262, 330}, 200, 100, {14, 393, 262, 430}},
        ResizeCase{1008, {560, 57, 670, 85}, 200, 100, {760, 57, 870, 85}},
        ResizeCase{1002, {14, 89, 670, 281}, 200, 100, {14, 89, 870, 381}},
        ResizeCase{1008, {560, 57, 670, 85}, -30, -20, {530, 57, 640, 85}},
        ResizeCase{1027, {548, 299, 604, 315}, -30, -20, {518, 279, 574, 295}},
        ResizeCase{1002, {14, 89, 670, 281}, -30, -20, {14, 89, 640, 261}},
        ResizeCase{1005, {14, 31, 264, 130}, 200, 100, {14, 31, 264, 130}},
        ResizeCase{1001, {16, 57, 126, 85}, 200, 100, {16, 57, 126, 85}},
        ResizeCase{1004, {154, 57, 264, 85}, 200, 100, {154, 57, 264, 85}},
        ResizeCase{1, {4, 327, 16, 338}, 200, 100, {4, 327, 16, 338}}));

TEST(AnchoringTableTest, MovesTheControlsInTheLayoutOrderWithTheListLast)
{
    std::vector<int> ids;
    for (const AnchorRule& rule : LibraryAnchoringTable())
        ids.push_back(rule.controlId);
    // Comparing whole vectors catches a missing, an extra and a reordered rule alike.
    EXPECT_EQ(ids, (std::vector<int>{1009, 1011, 1003, 1027, 1010, 1028, 1008, 1002}));
}

struct ColumnCase {
    int listWidth;
    std::array<int, 5> widths;
};

class ColumnWidthTest : public ::testing::TestWithParam<ColumnCase> { };

TEST_P(ColumnWidthTest, ScalesTheBaseWidthsTruncated)
{
    EXPECT_EQ(ScaledColumnWidths(GetParam().listWidth), GetParam().widths);
}

// The scale is (listWidth - 20) / 715, where 715 is the sum of the base widths. For 656 that is
// 636 / 715, so 260 becomes 231.27 and is cut to 231. Width 0 would give about -7 for the first
// column, yet zero is expected.
INSTANTIATE_TEST_SUITE_P(
    Widths, ColumnWidthTest,
    ::testing::Values(
        ColumnCase{735, {260, 180, 90, 90, 95}}, // scale 1
        ColumnCase{1450, {520, 360, 180, 180, 190}}, // scale 2
        ColumnCase{656, {231, 160, 80, 80, 84}}, // the template's list, scale 0.8895...
        ColumnCase{876, {311, 215, 107, 107, 113}}, // the same list 220 pixels wider
        ColumnCase{20, {0, 0, 0, 0, 0}},
        ColumnCase{0, {0, 0, 0, 0, 0}}));

TEST(ColumnWidthTest, ColumnsFillTheListLessTwentyWithinTruncation)
{
    for (int width = 300; width <= 3000; width += 37) {
        const auto widths = ScaledColumnWidths(width);
        const int sum = std::accumulate(widths.begin(), widths.end(), 0);
        EXPECT_LE(sum, width - 20) << width;
        // Each of the five columns loses less than one pixel to truncation, so the sum stays above
        // width - 25. For 656 it is 635 out of 636.
        EXPECT_GT(sum, width - 20 - 5) << width;
    }
}

TEST(LayoutTimerTest, MaximisedWindowsAreLaidOutAtOnce)
{
    EXPECT_EQ(LayoutTimerPeriodMs(true), 10);
    EXPECT_EQ(LayoutTimerPeriodMs(false), 200);
}

} // namespace
