#pragma once
#include <memory>
#include <string>
#include <string_view>

// The path of fileName in the user's private runtime folder (UserRuntimeFolder), where the
// single-instance lock and the files beside it live. Empty when there is no such folder.
std::string InstanceFilePath(std::string_view fileName);

// Keeps one running copy of the program: an exclusive lock on a file, held while the process
// runs. The system drops it when the process ends in any way, so a killed copy never blocks the
// next start.
class CInstanceLock {
public:
    enum class Result { Acquired,
                        HeldElsewhere,
                        Unavailable };

    explicit CInstanceLock(std::string path);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock without waiting. Unavailable when the lock file (path empty: none) cannot be
    // opened or locked.
    Result TryAcquire();
    bool IsHeld() const;

private:
    struct Held; // the open, locked file, as the system keeps it
    std::string m_strPath;
    std::unique_ptr<Held> m_held;
};
