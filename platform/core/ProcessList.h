#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Other running processes, found by the file name of their executable only (no folder),
// ignoring case. The calling process is never matched, even when it runs from a file of that name.

// True as soon as another process runs from a file named exeName; false when none was seen
// before timeoutMs ran out. With 0 this is one look at the process list and a 10 ms pause.
bool IsProcessRunning(const std::string& exeName, std::uint32_t timeoutMs);

// Ends every other process that runs from a file named exeName, and looks again while one is
// still seen and timeoutMs has not run out. True when at least one was found and told to end,
// whether or not the system let it be ended.
bool TerminateProcessesByName(const std::string& exeName, std::uint32_t timeoutMs);

// What each system provides underneath.
using ProcessId = std::uint64_t;

// Calls visit with every process but the calling one and the file name of its executable,
// until visit returns false. A process list that cannot be read is an empty walk.
void ForEachOtherProcess(const std::function<bool(ProcessId, std::string_view exeName)>& visit);

// True when the process has ended, even if it is still listed (not yet reaped by its parent).
bool HasProcessEnded(ProcessId process);

// Ends the process at once; a process the user may not end is left running.
void EndProcess(ProcessId process);
