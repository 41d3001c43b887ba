#include "platform/core/ProcessLimits.h"

#include <sys/resource.h>

namespace {

// The hard limit equal to the soft one: past the processor time the process is killed, not
// only warned with SIGXCPU, which it might ignore.
bool SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

} // namespace

bool LimitThisProcess(std::uint64_t addressSpaceBytes, unsigned cpuSeconds)
{
    const bool memory = !kAddressSpaceLimited || SetLimit(RLIMIT_AS, static_cast<rlim_t>(addressSpaceBytes));
    return SetLimit(RLIMIT_CPU, cpuSeconds) && memory;
}
