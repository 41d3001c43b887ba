#pragma once
// Where a reader is in a book and how the book was last shown: the state the library stores
// for each book, the reader opens a book with, and the reader gives back when it closes.
// A plain value: the reader changes its own copy, and only the library stores one.

#include <cstdint>
#include <string>

#include "registry/ProgramValues.h"

enum class BookStatus { Unread,
                        Reading,
                        Finished };

// The two values that make a book's status: Reading when isReading is not 0, else Finished
// at 100 %, else Unread.
struct ReadingProgress {
    std::int32_t isReading = 0; // "IsReading"
    std::int32_t percent = 0; // "Percentage Complete"
    bool operator==(const ReadingProgress&) const = default;
};

struct ReadingState {
    ReadingProgress progress;
    std::int32_t offset = kBookMarkCurrent.fallback; // the view's scroll offset, in pixels
    Rect window = kWindowRect.fallback; // the reader window, frame included; -1s: never placed
    std::int32_t textSize = kFontSize.fallback;
    std::int32_t scrollTime = kScrollTime.fallback; // milliseconds per auto-scroll pixel
    std::int32_t fullScreen = kFullScreen.fallback;
    // Where the first visible line stands in the content, as the reader words it: a place that
    // holds at any width and text size. Empty when not known.
    std::string anchor = {};
    std::int32_t offsetWidth = kOffsetWidth.fallback; // the content width offset was taken at; 0: unknown
    std::int64_t changedUtc = 0; // when the reader changed it here, in seconds since 1970 UTC; 0: long ago
    // Another computer's place the user chose not to continue from, "<computer id> <time>":
    // not asked about again.
    std::string declinedPlace = {};
    bool operator==(const ReadingState&) const = default;
};

BookStatus StatusOf(const ReadingProgress& progress);
// "Yes", "Finished" or "No", as the library's status column says it.
std::string StatusText(const ReadingProgress& progress);
// The percentage a book shows: its own while Reading, 100 once Finished, 0 when Unread.
std::int32_t DisplayPercent(const ReadingProgress& progress);
