/*
 * Pins down colour arithmetic to exact values: packing into a COLORREF, the change to hue,
 * saturation and luminance on a scale of 0 to 240 and back, and lightening or darkening by moving
 * the luminance. The scale holds whole numbers, so a colour may come back slightly changed, and
 * the tests record those losses as expected results. The scheme tests then check text contrast and
 * how schemes follow one another and are read from numbers.
 */
#include "controls/core/ColourFunctions.h"
#include "controls/core/ColourScheme.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ColourFunctions, RgbPutsRedInTheLowByte)
{
    // 185 is 0xB9, 129 is 0x81 and 53 is 0x35, so blue takes the highest of the three bytes.
    EXPECT_EQ(RGB(53, 129, 185), 0xB98135u);
    EXPECT_EQ(GetRValue(0xB98135u), 53);
    EXPECT_EQ(GetGValue(0xB98135u), 129);
    EXPECT_EQ(GetBValue(0xB98135u), 185);
}

TEST(ColourFunctions, ColourToHslTruncatesLuminanceAndRoundsTheRest)
{
    // L = 238 / 510 x 240 = 112 exactly; S = 132 / 238 x 240 = 133.1; H = 0.5707 x 240 = 136.97.
    EXPECT_EQ(ColourToHsl(RGB(53, 129, 185)), (Hsl{137, 133, 112}));
    // 128 / 255 x 240 = 120.47: truncated, not rounded.
    EXPECT_EQ(ColourToHsl(RGB(128, 128, 128)), (Hsl{0, 0, 120}));
    // L = 4 / 510 x 240 = 1.88, cut to 1; S = 2 / 4 x 240 = 120; H = 3.5 / 6 x 240 = 140.
    EXPECT_EQ(ColourToHsl(RGB(1, 2, 3)), (Hsl{140, 120, 1}));
}

TEST(ColourFunctions, HslToColourTruncatesGreyAndRoundsColours)
{
    EXPECT_EQ(HslToColour(0, 0, 120), RGB(127, 127, 127)); // 127.5 truncated
    EXPECT_EQ(HslToColour(137, 133, 112), RGB(53, 129, 185));
    EXPECT_EQ(HslToColour(0, 240, 120), RGB(255, 0, 0));
}

TEST(ColourFunctions, AmountsOfTheWholeScaleGiveBlackOrWhite)
{
    for (COLORREF colour : {RGB(53, 129, 185), RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 255)}) {
        // 240 is enough to cross the whole scale from either end. INT_MAX added to a luminance
        // does not fit an int, so the sum must be limited without overflowing.
        for (int amount : {240, 241, 1000, INT_MAX}) {
            EXPECT_EQ(DarkenColour(colour, amount), RGB(0, 0, 0)) << colour << " by " << amount;
            EXPECT_EQ(LightenColour(colour, amount), RGB(255, 255, 255)) << colour << " by " << amount;
        }
    }
    // A negative amount moves the other way and stays on the scale.
    EXPECT_EQ(DarkenColour(RGB(53, 129, 185), INT_MIN), RGB(255, 255, 255));
    EXPECT_EQ(LightenColour(RGB(53, 129, 185), INT_MIN), RGB(0, 0, 0));
}

TEST(ColourFunctions, ShadingOfTheButtonFace)
{
    const COLORREF face = RGB(53, 129, 185);
    // Luminance goes from 112 to 123 while hue 137 and saturation 133 stay. That gives about 61.8,
    // 141.0 and 199.6, rounded to 62, 141 and 200.
    EXPECT_EQ(LightenColour(face, 11), RGB(62, 141, 200));
    EXPECT_EQ(LightenColour(face, 3), RGB(54, 132, 190));
    EXPECT_EQ(DarkenColour(face, 4), RGB(51, 124, 178));
    EXPECT_EQ(DarkenColour(face, 16), RGB(45, 110, 159));
    EXPECT_EQ(LightenColour(RGB(255, 255, 255), 11), RGB(255, 255, 255));
    EXPECT_EQ(DarkenColour(RGB(175, 222, 248), 50), RGB(77, 183, 239));
    EXPECT_EQ(DarkenColour(RGB(99, 164, 209), 40), RGB(50, 123, 171));
}

struct RoundTrip {
    COLORREF colour;
    COLORREF back;
};

class ColourRoundTrip : public testing::TestWithParam<RoundTrip> { };

TEST_P(ColourRoundTrip, LightenByZeroPassesThroughTheScale)
{
    // An amount of zero is no shortcut: the colour still goes to the scale and back. RGB(1, 2, 3)
    // becomes hue 140, saturation 120 and luminance 1, which returns as RGB(1, 1, 2).
    EXPECT_EQ(LightenColour(GetParam().colour, 0), GetParam().back);
    EXPECT_EQ(DarkenColour(GetParam().colour, 0), GetParam().back);
}

INSTANTIATE_TEST_SUITE_P(Colours, ColourRoundTrip,
                         testing::Values(RoundTrip{RGB(53, 129, 185), RGB(53, 129, 185)},
                                         RoundTrip{RGB(0, 0, 0), RGB(0, 0, 0)},
                                         RoundTrip{RGB(255, 255, 255), RGB(255, 255, 255)},
                                         RoundTrip{RGB(128, 128, 128), RGB(127, 127, 127)},
                                         RoundTrip{RGB(255, 0, 0), RGB(255, 0, 0)},
                                         RoundTrip{RGB(0, 255, 0), RGB(0, 255, 0)},
                                         RoundTrip{RGB(0, 0, 255), RGB(0, 0, 255)},
                                         RoundTrip{RGB(255, 0, 255), RGB(255, 0, 255)},
                                         RoundTrip{RGB(175, 222, 248), RGB(175, 222, 248)},
                                         RoundTrip{RGB(99, 164, 209), RGB(97, 164, 209)},
                                         RoundTrip{RGB(23, 106, 170), RGB(23, 107, 169)},
                                         RoundTrip{RGB(250, 128, 114), RGB(250, 127, 113)},
                                         RoundTrip{RGB(1, 2, 3), RGB(1, 1, 2)},
                                         RoundTrip{RGB(200, 150, 40), RGB(198, 151, 40)}));

TEST(ColourScheme, TextAndLinksKeepAContrastOfSevenToOneInEveryScheme)
{
    for (const ColourScheme scheme : {ColourScheme::Day, ColourScheme::Sepia, ColourScheme::Night}) {
        const SchemeColours colours = ColoursOf(scheme);
        EXPECT_GE(ContrastRatio(colours.text, colours.page), 7.0) << SchemeName(scheme);
        EXPECT_GE(ContrastRatio(colours.link, colours.page), 7.0) << SchemeName(scheme);
    }
    // The measure itself, at its ends and for a known pair.
    EXPECT_DOUBLE_EQ(ContrastRatio(RGB(0, 0, 0), RGB(255, 255, 255)), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(RGB(90, 90, 90), RGB(90, 90, 90)), 1.0);
    // The relative luminance of this grey is about 0.184, and 1.05 / 0.234 is about 4.48.
    EXPECT_NEAR(ContrastRatio(RGB(0x77, 0x77, 0x77), RGB(255, 255, 255)), 4.48, 0.01);
}

TEST(ColourScheme, SchemesGoRoundAndUnknownNumbersAreDay)
{
    EXPECT_EQ(NextScheme(ColourScheme::Day), ColourScheme::Sepia);
    EXPECT_EQ(NextScheme(ColourScheme::Sepia), ColourScheme::Night);
    EXPECT_EQ(NextScheme(ColourScheme::Night), ColourScheme::Day);
    for (const std::int32_t number : {0, 1, 2})
        EXPECT_EQ(static_cast<std::int32_t>(SchemeFromNumber(number)), number);
    // -1 and 3 lie just outside the known numbers 0 to 2, so both edges of the range are tried.
    for (const std::int32_t number : {-1, 3, 1000})
        EXPECT_EQ(SchemeFromNumber(number), ColourScheme::Day);
}
