#include "platform/core/ProcessList.h"

#include "platform/core/AsciiCase.h"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kWalkPause = 10ms;

// Milliseconds in 32 bits: elapsed time is an unsigned difference, which stays right across the wrap.
std::uint32_t TickCount()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

// Calls visit for each other running process whose executable is named exeName, until it returns false.
void ForEachNamesake(const std::string& exeName, const std::function<bool(ProcessId)>& visit)
{
    ForEachOtherProcess([&](ProcessId process, std::string_view name) {
        if (!EqualsIgnoringAsciiCase(name, exeName) || HasProcessEnded(process))
            return true;
        return visit(process);
    });
}

} // namespace

bool IsProcessRunning(const std::string& exeName, std::uint32_t timeoutMs)
{
    const std::uint32_t start = TickCount();
    for (;;) {
        bool found = false;
        ForEachNamesake(exeName, [&found](ProcessId) {
            found = true;
            return false;
        });
        if (found)
            return true;
        std::this_thread::sleep_for(kWalkPause);
        if (TickCount() - start >= timeoutMs)
            return false;
    }
}

bool TerminateProcessesByName(const std::string& exeName, std::uint32_t timeoutMs)
{
    const std::uint32_t start = TickCount();
    bool result = false;
    do {
        ForEachNamesake(exeName, [&result](ProcessId process) {
            // A process the user may not end is left running but still counts as found.
            EndProcess(process);
            result = true;
            return true;
        });
        std::this_thread::sleep_for(kWalkPause);
    } while (IsProcessRunning(exeName, 0) && TickCount() - start < timeoutMs);
    return result;
}
