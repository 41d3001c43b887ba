#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>

// The wake-up call between copies of the program: the running copy listens on a local socket
// that only its own user can reach, and a later copy wakes it by connecting. A wake carries no data.
class CWakeChannel : public QObject {
    Q_OBJECT
public:
    explicit CWakeChannel(QObject* parent = nullptr);

    // Only for the holder of the single-instance lock: whatever is at socketPath was left by a
    // copy that ended without cleaning up, and is removed first. False when it cannot listen.
    bool Listen(const QString& socketPath);

    // One attempt to wake the copy that listens at socketPath; false when none listens (yet).
    static bool Wake(const QString& socketPath);

Q_SIGNALS:
    void WakeUp();

private:
    void OnNewConnection();

    QLocalServer m_server;
};
