/*
 * Tests the 44-byte binary form of a window placement, the checks made when it is decoded and the
 * choice of window states worth saving. Sample supplies one valid placement; the tests compare its
 * encoding byte for byte, decode it again, or spoil it before encoding to see it refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controls/core/WindowPlacement.h"

namespace {

// Negative coordinates are included on purpose for the tests: they show whether the sign survives
// encoding and decoding.
WindowPlacement Sample()
{
    WindowPlacement wp;
    wp.flags = 2;
    wp.showCmd = ShowCommand::kShowMaximized;
    wp.minPosition = {-32000, -32000};
    wp.maxPosition = {-1, -8};
    wp.normalPosition = {-120, 40, 600, 520};
    return wp;
}

TEST(WindowPlacementTest, EncodesElevenLittleEndianIntegers)
{
    const auto bytes = EncodeWindowPlacement(Sample());
    // Eleven integers of four bytes, lowest byte first: the length 44, flags, show command, two
    // points and the rectangle. For example, -32000 is 0xFFFF8300 and appears as 00 83 FF FF, and
    // 600 is 0x258 and appears as 58 02 00 00.
    const std::vector<std::uint8_t> expected = {
        44,
        0,
        0,
        0,
        2,
        0,
        0,
        0,
        3,
        0,
        0,
        0,
        0x00,
        0x83,
        0xFF,
        0xFF,
        0x00,
        0x83,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0xF8,
        0xFF,
        0xFF,
        0xFF,
        0x88,
        0xFF,
        0xFF,
        0xFF,
        40,
        0,
        0,
        0,
        0x58,
        0x02,
        0,
        0,
        0x08,
        0x02,
        0,
        0,
    };
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(WindowPlacementTest, RoundTripKeepsEveryField)
{
    const auto bytes = EncodeWindowPlacement(Sample());
    const auto decoded = DecodeWindowPlacement(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, Sample());
}

TEST(WindowPlacementTest, RejectsEveryOtherSize)
{
    // The buffer starts with a valid encoding and is as long as the largest size tried, so the
    // size alone is the reason for refusal and no read leaves the buffer.
    std::vector<std::uint8_t> bytes(64, 0);
    const auto good = EncodeWindowPlacement(Sample());
    std::copy(good.begin(), good.end(), bytes.begin());
    for (std::size_t size : {0, 1, 40, 43, 45, 48, 64})
        EXPECT_FALSE(DecodeWindowPlacement(bytes.data(), size).has_value()) << size;
    EXPECT_FALSE(DecodeWindowPlacement(nullptr, 44).has_value());
}

struct CorruptCase {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(WindowPlacement&);
};

class WindowPlacementCorruptTest : public ::testing::TestWithParam<CorruptCase> { };

TEST_P(WindowPlacementCorruptTest, IsRejected)
{
    WindowPlacement wp = Sample();
    GetParam().spoil(wp);
    const auto bytes = EncodeWindowPlacement(wp);
    EXPECT_FALSE(DecodeWindowPlacement(bytes.data(), bytes.size()).has_value());
}

// Each case is still encoded to the full 44 bytes, so the refusal must come from the contents.
// "Upside down", for instance, puts bottom at 39 under a top of 40.
INSTANTIATE_TEST_SUITE_P(
    Fields, WindowPlacementCorruptTest,
    ::testing::Values(
        CorruptCase{"LengthFieldNot44", [](WindowPlacement& wp) { wp.length = 40; }},
        CorruptCase{"NegativeShowCommand", [](WindowPlacement& wp) { wp.showCmd = -1; }},
        CorruptCase{"UnknownShowCommand", [](WindowPlacement& wp) { wp.showCmd = 12; }},
        CorruptCase{"ZeroWidth", [](WindowPlacement& wp) { wp.normalPosition.right = wp.normalPosition.left; }},
        CorruptCase{"Upside down", [](WindowPlacement& wp) { wp.normalPosition.bottom = wp.normalPosition.top - 1; }},
        CorruptCase{"AllZero", [](WindowPlacement& wp) { wp = WindowPlacement{}; wp.normalPosition = {}; }}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may not contain blanks, so "Upside down" becomes "Upsidedown".
        std::erase(name, ' ');
        return name;
    });

// Hidden and minimized states are turned down; the normal and the maximized state are accepted.
TEST(WindowPlacementTest, OnlyShownWindowsAreSaved)
{
    EXPECT_FALSE(IsSavableShowCommand(ShowCommand::kHide));
    EXPECT_FALSE(IsSavableShowCommand(ShowCommand::kShowMinimized));
    EXPECT_FALSE(IsSavableShowCommand(ShowCommand::kMinimize));
    EXPECT_TRUE(IsSavableShowCommand(ShowCommand::kShowNormal));
    EXPECT_TRUE(IsSavableShowCommand(ShowCommand::kShowMaximized));
}

} // namespace
