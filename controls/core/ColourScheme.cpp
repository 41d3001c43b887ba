/*
 * Supplies the colours, names and cycling order of the reading schemes, and measures the contrast
 * between two colours. The switches have no default label: Day and any value outside the
 * enumeration leave the switch and get the Day result after it.
 */
#include "controls/core/ColourScheme.h"

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB gamma curve, which is straight near black: channel value 10 (0.039) is divided
// by 12.92, while 11 (0.043) already takes the power branch.
double Linear(std::uint8_t channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

SchemeColours ColoursOf(ColourScheme scheme)
{
    switch (scheme) {
    case ColourScheme::Sepia:
        return {RGB(0xF4, 0xEC, 0xD8), RGB(0x3B, 0x2E, 0x1E), RGB(0x6B, 0x3A, 0x0E)};
    case ColourScheme::Night:
        // Not black: a page of pure black around bright letters tires the eye in the dark.
        return {RGB(0x14, 0x14, 0x14), RGB(0xDC, 0xD6, 0xC8), RGB(0x8F, 0xBF, 0xFF)};
    case ColourScheme::Day:
        break;
    }
    return {RGB(0xFF, 0xFF, 0xFF), RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0xEE)};
}

ColourScheme NextScheme(ColourScheme scheme)
{
    switch (scheme) {
    case ColourScheme::Day:
        return ColourScheme::Sepia;
    case ColourScheme::Sepia:
        return ColourScheme::Night;
    case ColourScheme::Night:
        break;
    }
    return ColourScheme::Day;
}

ColourScheme SchemeFromNumber(std::int32_t number)
{
    return number == 1 ? ColourScheme::Sepia : number == 2 ? ColourScheme::Night
                                                           : ColourScheme::Day;
}

std::string_view SchemeName(ColourScheme scheme)
{
    switch (scheme) {
    case ColourScheme::Sepia:
        return "Sepia";
    case ColourScheme::Night:
        return "Night";
    case ColourScheme::Day:
        break;
    }
    return "Day";
}

double RelativeLuminance(COLORREF colour)
{
    // The weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * Linear(GetRValue(colour)) + 0.7152 * Linear(GetGValue(colour)) + 0.0722 * Linear(GetBValue(colour));
}

double ContrastRatio(COLORREF a, COLORREF b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The lighter colour goes on top, so the argument order does not matter. Black and white give
    // 1.05 / 0.05 = 21, equal colours give 1; the added 0.05 also keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
