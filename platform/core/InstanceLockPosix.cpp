#include "platform/core/InstanceLock.h"

#include "platform/core/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// flock on a file: released by the kernel when the process ends.
struct CInstanceLock::Held {
    explicit Held(int file)
        : m_nFile(file)
    {
    }
    ~Held() { close(m_nFile); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    int m_nFile;
};

std::string InstanceFilePath(std::string_view fileName)
{
    const std::string folder = UserRuntimeFolder();
    return folder.empty() ? folder : folder + '/' + std::string(fileName);
}

CInstanceLock::CInstanceLock(std::string path)
    : m_strPath(std::move(path))
{
}

CInstanceLock::~CInstanceLock() = default;

bool CInstanceLock::IsHeld() const
{
    return m_held != nullptr;
}

CInstanceLock::Result CInstanceLock::TryAcquire()
{
    if (m_held)
        return Result::Acquired;
    // Close-on-exec: a program started from this one (the update installer) must not keep the lock.
    const int file = open(m_strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return Result::Unavailable;
    if (flock(file, LOCK_EX | LOCK_NB) == 0) {
        m_held = std::make_unique<Held>(file);
        return Result::Acquired;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    close(file);
    return heldElsewhere ? Result::HeldElsewhere : Result::Unavailable;
}
