/*
 * Holds the rules by which the library window's controls follow a resize, and does the arithmetic.
 * A rule is looked up by control id, AnchoredRect applies it to a rectangle and the change in
 * size, and the list's columns are scaled to its width.
 */
#include "library/core/Layout.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr AnchorRule kAnchoring[] = {
    {1009, true, false, false}, // product logo
    {1011, true, false, false}, // Options
    {1003, true, false, false}, // Hide
    {1027, true, true, false}, // where the word "Library" is painted
    {1010, false, true, false}, // maker's logo
    {1028, false, true, false}, // filter box
    {1008, true, false, false}, // Exit
    {1002, false, false, true}, // book list
};

constexpr int kColumnWidthTotal = std::accumulate(kBaseColumnWidths.begin(), kBaseColumnWidths.end(), 0);
// Fails the build when the base widths change, since the scale below divides by their sum.
static_assert(kColumnWidthTotal == 715);

} // namespace

std::span<const AnchorRule> LibraryAnchoringTable()
{
    return kAnchoring;
}

std::optional<AnchorRule> FindAnchorRule(int controlId)
{
    for (const AnchorRule& rule : kAnchoring) {
        if (rule.controlId == controlId)
            return rule;
    }
    return std::nullopt;
}

Rect AnchoredRect(const AnchorRule& rule, const Rect& rc, int dx, int dy)
{
    Rect out = rc;
    // Growing wins over moving. With dx 100 and dy 50, (10, 10, 110, 60) grows to (10, 10, 210,
    // 110), while a rule that only moves right gives (110, 10, 210, 60).
    if (rule.grow) {
        out.right += dx;
        out.bottom += dy;
        return out;
    }
    const int moveX = rule.moveRight ? dx : 0;
    const int moveY = rule.moveDown ? dy : 0;
    out.left += moveX;
    out.right += moveX;
    out.top += moveY;
    out.bottom += moveY;
    return out;
}

std::array<int, 5> ScaledColumnWidths(int listWidth)
{
    // 20 pixels of the list are kept free of columns: a width of 735 gives the base widths, 1450
    // doubles them.
    const double scale = static_cast<double>(listWidth - 20) / kColumnWidthTotal;
    std::array<int, 5> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = std::max(0, static_cast<int>(kBaseColumnWidths[i] * scale));
    return widths;
}

int LayoutTimerPeriodMs(bool maximised)
{
    return maximised ? kLayoutDelayMaximisedMs : kLayoutDelayMs;
}
