#pragma once
// How long a watched folder waits after a change before it is read again: a short quiet
// spell, so that a burst of changes (a whole folder copied in at once) is read once, not
// once per file; yet never longer than a limit from the burst's first change, so that a long
// copy still shows its books as it goes.

#include <cstdint>

constexpr int kBurstQuietMs = 300;
constexpr int kBurstLimitMs = 1000;

// The wait from a change that comes sinceFirstMs after the first change of its burst.
int BurstWaitMs(std::int64_t sinceFirstMs);
