#pragma once
// The arithmetic of reading: progress from a scroll offset, the place kept across a reflow,
// the auto-scroll periods, the limits of stored settings, and what closing the reader does
// to a book's reading status. Plain functions, so the reader window stays thin.

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/ReadingState.h"

constexpr std::int32_t kSmallestTextSize = 0;
constexpr std::int32_t kLargestTextSize = 4;
// The five text sizes, smallest to largest, as zoom factors of the book's own size.
constexpr double kTextSizeZoomFactors[] = {0.75, 0.9, 1.0, 1.2, 1.45};
constexpr std::int32_t kMediumTextSize = 2;
// Milliseconds per one-pixel auto-scroll step.
constexpr std::int32_t kFastestScrollTime = 25;
constexpr std::int32_t kSlowestScrollTime = 600;

// Position as a whole percentage of the content height, within 0..99: only "Finished"
// stores 100. A height of 0 or less, or a negative position, gives 0.
std::int32_t PercentOfPosition(std::int32_t position, std::int32_t height);
// The offset at which a whole percentage of the content height starts: where a book whose
// place is known by its percentage alone opens. 0 for a height of 0 or less; the percentage
// is held within 0..100.
std::int32_t OffsetOfPercent(std::int32_t percent, std::int32_t height);

// The offset that keeps the same proportion of the book at the top once the content height
// has gone from oldHeight to newHeight. Nothing when there is nothing to do: the height is
// unchanged (the view may have moved since the offset was sampled) or the old height is
// unknown (0 or less). The caller stores newHeight as the height in either case.
std::optional<std::int32_t> ReflowedOffset(std::int32_t offset, std::int32_t oldHeight, std::int32_t newHeight);

// The digit of a key of the main keyboard row, told by the key's place on the keyboard: its
// Linux input code, which is also the PC scan code of these keys (1 is 2, ..., 9 is 10, 0 is
// 11). Shift and the layout (AZERTY prints & and é on them) make no difference. Nothing for
// any other key, the keypad's included.
std::optional<int> DigitOfTopRowKey(std::uint32_t keyCode);
// The speed percentage a digit key 0..9 selects; nothing for any other number.
std::optional<std::int32_t> SpeedPercentForDigit(int digit);
// The auto-scroll period of a speed percentage (held within 0..100).
std::int32_t ScrollTimeForPercent(std::int32_t percent);

// Stored settings can be edited by hand: these bring them back within range.
std::int32_t ClampTextSize(std::int32_t level);
std::int32_t ClampScrollTime(std::int32_t period);

// How long auto-scroll takes over `pixels` at one pixel every `period` ms, in whole seconds.
std::int64_t ScrollSeconds(std::int64_t pixels, std::int32_t period);
// A time left to read in words, to the nearest minute: "under 1 min", "12 min", "3 h 40 min".
std::string ReadingTimeText(std::int64_t seconds);
// What the reader shows while it scrolls by itself: "Chapter 12 min · Book 3 h 40 min", or
// the book's time alone for a book without chapters (chapterSeconds < 0).
std::string TimeLeftText(std::int64_t chapterSeconds, std::int64_t bookSeconds);

// What "Mark && Exit" starts from.
struct MarkAndExitState {
    ReadingProgress before;
    bool loaded = false; // before the book loads, the view shows nothing of it
    std::int32_t position = 0; // scroll offset of the view
    std::int32_t height = 0; // content height of the view
};

// Whether "Mark && Exit" asks "Bookmarked!! Do you wish to Mark this Book as being Read?".
bool MarkAndExitAsks(const ReadingProgress& before);
// The book's progress after "Mark && Exit"; markAsRead is the answer to the question and
// is ignored when none was asked.
ReadingProgress AfterMarkAndExit(const MarkAndExitState& state, bool markAsRead);
// The book's progress after "Do you wish to Mark this Book as Finished?" is answered.
ReadingProgress AfterFinished(const ReadingProgress& before, bool markFinished);
