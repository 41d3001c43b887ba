#include "platform/WakeChannel.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// A local connection is made at once or not at all; the wait only covers a full backlog.
constexpr int kConnectTimeoutMs = 1000;
constexpr int kBacklog = 16;

// The address of the socket file at path; none when the path is too long for one.
std::optional<sockaddr_un> SocketAddress(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return address;
}

const sockaddr* AsAddress(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

} // namespace

struct CWakeChannel::Listener {
    Listener(int socket, QByteArray path)
        : socket(socket)
        , path(std::move(path))
        , notifier(socket, QSocketNotifier::Read)
    {
    }
    ~Listener()
    {
        // The next copy to run finds no socket file left behind.
        notifier.setEnabled(false);
        ::close(socket);
        ::unlink(path.constData());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const int socket;
    const QByteArray path;
    QSocketNotifier notifier;
};

CWakeChannel::CWakeChannel(QObject* parent)
    : QObject(parent)
{
}

CWakeChannel::~CWakeChannel() = default;

bool CWakeChannel::Listen(const QString& socketPath)
{
    m_listener.reset();
    const QByteArray path = QFile::encodeName(socketPath);
    const std::optional<sockaddr_un> address = SocketAddress(path);
    if (!address)
        return false;
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (server < 0)
        return false;
    ::unlink(path.constData());
    // The owner alone may connect; no one can before listen(), so the file's first
    // permissions do not matter.
    if (::bind(server, AsAddress(*address), sizeof *address) != 0 || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0
        || ::listen(server, kBacklog) != 0) {
        ::close(server);
        return false;
    }
    m_listener = std::make_unique<Listener>(server, path);
    connect(&m_listener->notifier, &QSocketNotifier::activated, this, &CWakeChannel::OnCallers);
    return true;
}

bool CWakeChannel::Wake(const QString& socketPath)
{
    const std::optional<sockaddr_un> address = SocketAddress(QFile::encodeName(socketPath));
    if (!address)
        return false;
    const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (caller < 0)
        return false;
    // A connect to a full backlog waits for room, as long as the send timeout allows.
    timeval timeout{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    ::setsockopt(caller, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const bool reached = ::connect(caller, AsAddress(*address), sizeof *address) == 0;
    ::close(caller);
    return reached;
}

void CWakeChannel::OnCallers()
{
    // Every caller waiting now is one wake.
    for (;;) {
        const int caller = ::accept4(m_listener->socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        ::close(caller);
        Q_EMIT WakeUp();
    }
}
