/*
 * Converts colours to hue, saturation and luminance and back, and builds lightening and darkening
 * on that round trip. ShiftLuminance changes only the luminance and keeps hue and saturation. The
 * round trip is not exact: grey 128 has luminance 120 after truncation and comes back as 127, even
 * when shifted by 0.
 */
#include "controls/core/ColourFunctions.h"

#include <algorithm>

Hsl ColourToHsl(COLORREF colour)
{
    const double r = GetRValue(colour) / 255.0;
    const double g = GetGValue(colour) / 255.0;
    const double b = GetBValue(colour) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double l = (max + min) / 2;
    const double d = max - min;

    double h = 0;
    double s = 0;
    // Greys skip this block, which divides by the spread; their hue and saturation stay 0.
    if (d != 0) {
        s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
        const double dr = ((max - r) / 6 + d / 2) / d;
        const double dg = ((max - g) / 6 + d / 2) / d;
        const double db = ((max - b) / 6 + d / 2) / d;
        // The strongest channel picks the third of the circle: red starts at 0, green at 80, blue
        // at 160. Magenta gives -1/6, wraps to 5/6 and is stored as 200.
        if (max == r)
            h = db - dg;
        else if (max == g)
            h = 1.0 / 3 + dr - db;
        else
            h = 2.0 / 3 + dg - dr;
        if (h < 0)
            h += 1;
        if (h > 1)
            h -= 1;
    }
    // Hue and saturation are rounded, luminance is truncated.
    return {std::uint16_t(h * 240 + 0.5), std::uint16_t(s * 240 + 0.5), std::uint16_t(l * 240)};
}

namespace {

// The channel rises from t1 to t2 over the first sixth of the circle, holds until one half, falls
// until two thirds and then stays at t1.
double HueToChannel(double t1, double t2, double x)
{
    if (x < 0)
        x += 1;
    if (x > 1)
        x -= 1;
    if (6 * x < 1)
        return t1 + (t2 - t1) * 6 * x;
    if (2 * x < 1)
        return t2;
    if (3 * x < 2)
        return t1 + (t2 - t1) * (2.0 / 3 - x) * 6;
    return t1;
}

// Channels of in-range arguments already lie in 0..1; the clamp only keeps out-of-range
// arguments from overflowing the byte.
std::uint8_t ToByte(double channel, double rounding)
{
    return std::uint8_t(std::clamp(channel, 0.0, 1.0) * 255 + rounding);
}

COLORREF ShiftLuminance(COLORREF colour, long long amount)
{
    const Hsl hsl = ColourToHsl(colour);
    // Lightening luminance 230 by 20 stops at 240, which is white whatever the hue.
    const long long luminance = std::clamp(hsl.luminance + amount, 0LL, 240LL);
    return HslToColour(hsl.hue, hsl.saturation, double(luminance));
}

} // namespace

COLORREF HslToColour(double hue, double saturation, double luminance)
{
    const double h = hue / 240;
    const double s = saturation / 240;
    const double l = luminance / 240;
    if (s == 0) {
        const std::uint8_t grey = ToByte(l, 0);
        return RGB(grey, grey, grey);
    }
    const double t2 = l < 0.5 ? l * (1 + s) : (l + s) - l * s;
    const double t1 = 2 * l - t2;
    return RGB(ToByte(HueToChannel(t1, t2, h + 1.0 / 3), 0.5), ToByte(HueToChannel(t1, t2, h), 0.5),
               ToByte(HueToChannel(t1, t2, h - 1.0 / 3), 0.5));
}

COLORREF DarkenColour(COLORREF colour, int amount)
{
    // Widened before the negation, since negating the lowest int would overflow.
    return ShiftLuminance(colour, -(long long)amount);
}

COLORREF LightenColour(COLORREF colour, int amount)
{
    return ShiftLuminance(colour, amount);
}
