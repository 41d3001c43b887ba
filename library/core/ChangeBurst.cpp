/*
 * Works out one wait: the quiet time, cut to what is left of the burst's limit.
 */
#include "library/core/ChangeBurst.h"

#include <algorithm>

int BurstWaitMs(std::int64_t sinceFirstMs)
{
    // At 800 ms 200 are left; from 1000 on the wait is 0. A negative age counts as 0.
    const std::int64_t left = std::max<std::int64_t>(0, kBurstLimitMs - std::max<std::int64_t>(0, sinceFirstMs));
    return static_cast<int>(std::min<std::int64_t>(kBurstQuietMs, left));
}
