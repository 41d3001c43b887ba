#include "platform/WakeChannel.h"

#include <QLocalSocket>

namespace {

// A local connection is made at once or not at all; the wait only covers a full backlog.
constexpr int kConnectTimeoutMs = 1000;

} // namespace

CWakeChannel::CWakeChannel(QObject* parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &CWakeChannel::OnNewConnection);
}

bool CWakeChannel::Listen(const QString& socketPath)
{
    QLocalServer::removeServer(socketPath);
    return m_server.listen(socketPath);
}

bool CWakeChannel::Wake(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(kConnectTimeoutMs);
}

void CWakeChannel::OnNewConnection()
{
    while (QLocalSocket* caller = m_server.nextPendingConnection()) {
        delete caller;
        Q_EMIT WakeUp();
    }
}
