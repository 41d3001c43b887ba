#include "platform/core/ProcessLimits.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::uint64_t kAddressSpace = std::uint64_t(512) << 20;

} // namespace

// A helper that runs away is stopped by its own limits, in a child process of the test: an
// allocation past its address space fails, and once it has spun through its processor time
// the system kills it.
TEST(ProcessLimitsTest, allocationPastTheLimitFailsAndSpinningEndsTheProcess)
{
    EXPECT_EXIT(
        {
            if (!LimitThisProcess(kAddressSpace, 1))
                _exit(2);
            void* block = std::malloc(2 * kAddressSpace);
            if (kAddressSpaceLimited && block != nullptr)
                _exit(3);
            std::free(block);
            volatile std::uint64_t spin = 0;
            while (true)
                spin = spin + 1;
        },
        testing::KilledBySignal(SIGKILL), "");
}
