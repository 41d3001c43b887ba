#pragma once
#include <string>
#include <string_view>

// The path of fileName in the user's private folder for the single-instance lock and the files
// beside it: $XDG_RUNTIME_DIR/folionex, else folionex-<uid> in the temp folder. The folder is made
// when missing and accepted only as a real folder (not a symlink) owned by the user, so no one
// else can plant or read what is in it. Empty when there is no such folder.
std::string InstanceFilePath(std::string_view fileName);

// Keeps one running copy of the program: an exclusive lock on a file, held while the process
// runs. The kernel drops it when the process ends in any way, so a killed copy never blocks the
// next start.
class CInstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Unavailable };

    explicit CInstanceLock(std::string path);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock without waiting. Unavailable when the lock file (path empty: none) cannot be
    // opened or locked.
    Result TryAcquire();
    bool IsHeld() const { return m_nFile >= 0; }

private:
    std::string m_strPath;
    int m_nFile = -1;
};
