#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "library/core/ChangeBurst.h"

namespace {

class BurstWaitTest : public ::testing::TestWithParam<std::pair<std::int64_t, int>> { };

// A change waits for the quiet spell, but the burst is told by its limit however long it lasts.
TEST_P(BurstWaitTest, EndsTheBurstByItsLimit)
{
    EXPECT_EQ(BurstWaitMs(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(SinceFirstChange, BurstWaitTest,
                         ::testing::Values(std::pair<std::int64_t, int>{0, kBurstQuietMs},
                                           std::pair<std::int64_t, int>{kBurstLimitMs - kBurstQuietMs, kBurstQuietMs},
                                           std::pair<std::int64_t, int>{kBurstLimitMs - 100, 100},
                                           std::pair<std::int64_t, int>{kBurstLimitMs, 0},
                                           std::pair<std::int64_t, int>{60'000, 0},
                                           // a clock that went back: a change as if first
                                           std::pair<std::int64_t, int>{-50, kBurstQuietMs}));

} // namespace
