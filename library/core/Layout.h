#pragma once
// The library window's layout arithmetic: which controls follow the right and bottom
// edges when the window changes size, how the book list's columns share its width, and
// how long the layout timer waits after a size change.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "registry/Registry.h"

// How one control of the library window follows a change of the client area by (dx, dy).
struct AnchorRule {
    int controlId;
    bool moveRight; // moves right by dx
    bool moveDown; // moves down by dy
    bool grow; // keeps its top-left corner, width + dx and height + dy
};

// The controls that follow a resize, in the order the layout pass moves them; the book
// list (1002) comes last. Controls not listed keep their place and size.
std::span<const AnchorRule> LibraryAnchoringTable();

// The rule for `controlId`, or nothing when the control stays where it is.
std::optional<AnchorRule> FindAnchorRule(int controlId);

// `rc` (a control's rectangle in client coordinates) after the client area grew by (dx, dy);
// dx and dy are negative when it shrank.
Rect AnchoredRect(const AnchorRule& rule, const Rect& rc, int dx, int dy);

// The base widths of the book list's five columns; they add up to 715.
inline constexpr std::array<int, 5> kBaseColumnWidths = {260, 180, 90, 90, 95};

// Column widths that fill a list `listWidth` pixels wide, less 20 for the scroll bar and
// border, in the proportions of the base widths (each truncated towards zero, never negative).
std::array<int, 5> ScaledColumnWidths(int listWidth);

inline constexpr int kLayoutTimerId = 50;
inline constexpr int kLayoutDelayMaximisedMs = 10;
inline constexpr int kLayoutDelayMs = 200;

// How long the layout pass waits after a size change: a maximised window is laid out at
// once, a window being dragged only once its size has settled.
int LayoutTimerPeriodMs(bool maximised);

// The smallest size the library window may be dragged to, frame included.
inline constexpr int kMinTrackWidth = 579;
inline constexpr int kMinTrackHeight = 400;
