#pragma once

#include <cstdint>

// A colour as Windows stores it: red in the low byte, then green, then blue.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return COLORREF(red) | (COLORREF(green) << 8) | (COLORREF(blue) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF colour) { return std::uint8_t(colour & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF colour) { return std::uint8_t((colour >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF colour) { return std::uint8_t((colour >> 16) & 0xFF); }

// Hue, saturation and luminance, each on the scale 0 to 240.
struct Hsl {
    std::uint16_t hue = 0;
    std::uint16_t saturation = 0;
    std::uint16_t luminance = 0;
    bool operator==(const Hsl&) const = default;
};

Hsl ColourToHsl(COLORREF colour);
COLORREF HslToColour(double hue, double saturation, double luminance);

// The colour with its luminance lowered (raised) by `amount`, held within 0..240.
COLORREF DarkenColour(COLORREF colour, int amount);
COLORREF LightenColour(COLORREF colour, int amount);
