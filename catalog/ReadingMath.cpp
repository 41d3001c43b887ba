#include "catalog/ReadingMath.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr std::int32_t kFinishedPercent = 100;

// The slider value t each digit key stands for; the speed percentage is 100 - t.
constexpr std::array<std::int32_t, 10> kDigitSliderValue{100, 1, 13, 28, 42, 55, 69, 79, 88, 95};

} // namespace

std::int32_t PercentOfPosition(std::int32_t position, std::int32_t height)
{
    if (height <= 0 || position <= 0)
        return 0;
    // In 64 bits: a long book at a large text size runs past 21 million pixels.
    const std::int64_t percent = std::int64_t{position} * 100 / height;
    // 100 would turn a book that is not being read into a finished one.
    return static_cast<std::int32_t>(std::min<std::int64_t>(percent, kFinishedPercent - 1));
}

std::int32_t OffsetOfPercent(std::int32_t percent, std::int32_t height)
{
    if (height <= 0)
        return 0;
    // Rounded up: rounded down, the offset would read back as the percentage below.
    return static_cast<std::int32_t>((std::int64_t{height} * std::clamp(percent, 0, kFinishedPercent) + 99) / 100);
}

std::optional<std::int32_t> ReflowedOffset(std::int32_t offset, std::int32_t oldHeight, std::int32_t newHeight)
{
    if (oldHeight <= 0 || newHeight == oldHeight)
        return std::nullopt;
    const std::int64_t scaled = std::int64_t{offset} * newHeight / oldHeight;
    // The view stops at its own end; this only keeps the value an offset.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 0, std::numeric_limits<std::int32_t>::max()));
}

std::optional<int> DigitOfTopRowKey(std::uint32_t keyCode)
{
    constexpr std::uint32_t kKeyOne = 2;
    constexpr std::uint32_t kKeyZero = 11;
    if (keyCode < kKeyOne || keyCode > kKeyZero)
        return std::nullopt;
    return static_cast<int>((keyCode - kKeyOne + 1) % 10);
}

std::optional<std::int32_t> SpeedPercentForDigit(int digit)
{
    if (digit < 0 || digit > 9)
        return std::nullopt;
    return 100 - kDigitSliderValue[static_cast<std::size_t>(digit)];
}

std::int32_t ScrollTimeForPercent(std::int32_t percent)
{
    const std::int32_t p = std::clamp(percent, 0, 100);
    return p * (kSlowestScrollTime - kFastestScrollTime) / 100 + kFastestScrollTime;
}

std::int32_t ClampTextSize(std::int32_t level)
{
    return std::clamp(level, kSmallestTextSize, kLargestTextSize);
}

std::int32_t ClampScrollTime(std::int32_t period)
{
    return std::clamp(period, kFastestScrollTime, kSlowestScrollTime);
}

bool MarkAndExitAsks(const ReadingProgress& before)
{
    return before.isReading == 0;
}

ReadingProgress AfterMarkAndExit(const MarkAndExitState& state, bool markAsRead)
{
    ReadingProgress after = state.before;
    const std::int32_t current = PercentOfPosition(state.position, state.height);
    const bool finished = after.isReading == 0 && after.percent == kFinishedPercent;
    // Before the book loads the view says nothing about it: the stored percentage stays.
    // A finished book keeps its 100 unless it is taken up again.
    if (state.loaded && !finished)
        after.percent = current;
    if (MarkAndExitAsks(state.before) && markAsRead) {
        after.isReading = 1;
        if (state.loaded && finished)
            after.percent = current;
    }
    return after;
}

ReadingProgress AfterFinished(const ReadingProgress& before, bool markFinished)
{
    return markFinished ? ReadingProgress{0, kFinishedPercent} : before;
}

std::int64_t ScrollSeconds(std::int64_t pixels, std::int32_t period)
{
    return std::max<std::int64_t>(0, pixels) * ClampScrollTime(period) / 1000;
}

std::string ReadingTimeText(std::int64_t seconds)
{
    const std::int64_t minutes = (std::max<std::int64_t>(0, seconds) + 30) / 60;
    if (minutes == 0)
        return "under 1 min";
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    const std::string hours = std::to_string(minutes / 60) + " h";
    return minutes % 60 == 0 ? hours : hours + " " + std::to_string(minutes % 60) + " min";
}

std::string TimeLeftText(std::int64_t chapterSeconds, std::int64_t bookSeconds)
{
    const std::string book = "Book " + ReadingTimeText(bookSeconds);
    if (chapterSeconds < 0)
        return book;
    return "Chapter " + ReadingTimeText(chapterSeconds) + " \u00B7 " + book;
}
