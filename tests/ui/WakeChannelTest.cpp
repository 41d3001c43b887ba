/*
 * Checks waking a running program through a socket file: the static Wake call must reach the
 * CWakeChannel listening at the same path, and must report failure when nobody listens there. Both
 * ends live in the test's own process, so the tests wait with QTRY_COMPARE and qWait, which keep
 * the event loop turning. A QSignalSpy counts the wake-ups, and init replaces the temporary folder
 * before each test, so no socket file carries over.
 */
#include "platform/WakeChannel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

class WakeChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_folder.emplace(); }
    void wake_reachesListener_oncePerCall();
    void wake_withNoListener_fails();
    void listen_replacesSocketLeftByKilledCopy();
    void socket_isReachableByOwnerOnly();

private:
    QString SocketPath() const { return m_folder->filePath(QStringLiteral("wake.socket")); }

    std::optional<QTemporaryDir> m_folder;
};

void WakeChannelTest::wake_reachesListener_oncePerCall()
{
    CWakeChannel channel;
    QSignalSpy wakes(&channel, &CWakeChannel::WakeUp);
    QVERIFY(channel.Listen(SocketPath()));

    QVERIFY(CWakeChannel::Wake(SocketPath()));
    QVERIFY(CWakeChannel::Wake(SocketPath()));
    QTRY_COMPARE(wakes.count(), 2);
    // An extra wake-up would come with the connections already taken, or just after them.
    QTest::qWait(200);
    QCOMPARE(wakes.count(), 2);
}

void WakeChannelTest::wake_withNoListener_fails()
{
    QVERIFY(!CWakeChannel::Wake(SocketPath()));
    {
        // The inner scope ends the listener, so the second Wake tries a path that was once
        // listened on.
        CWakeChannel ended;
        QVERIFY(ended.Listen(SocketPath()));
    }
    QVERIFY(!CWakeChannel::Wake(SocketPath()));
}

void WakeChannelTest::listen_replacesSocketLeftByKilledCopy()
{
    // A killed copy leaves its socket file behind, bound to nothing.
    const QByteArray path = QFile::encodeName(SocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Closing the descriptor does not remove the file that bind made, and a new bind on that path
    // fails while the file is there.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    QCOMPARE(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    QVERIFY(!CWakeChannel::Wake(SocketPath()));

    CWakeChannel channel;
    QSignalSpy wakes(&channel, &CWakeChannel::WakeUp);
    QVERIFY(channel.Listen(SocketPath()));
    QVERIFY(CWakeChannel::Wake(SocketPath()));
    QTRY_COMPARE(wakes.count(), 1);
}

void WakeChannelTest::socket_isReachableByOwnerOnly()
{
    CWakeChannel channel;
    QVERIFY(channel.Listen(SocketPath()));
    struct stat info { };
    QCOMPARE(lstat(QFile::encodeName(SocketPath()).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // The mask keeps the group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and
    // fails.
    QCOMPARE(info.st_mode & 077, 0u);
}

QTEST_MAIN(WakeChannelTest)
#include "WakeChannelTest.moc"
