#pragma once
#include <QObject>
#include <QString>

#include <memory>

// The wake-up call between copies of the program: the running copy listens on a local socket
// that only its own user can reach, and a later copy wakes it by connecting. A wake carries no
// data. Each system has its own channel (a Unix-domain socket here): Qt Network's local server
// would load that library, and the proxy and TLS libraries it links, at every start.
class CWakeChannel : public QObject {
    Q_OBJECT
public:
    explicit CWakeChannel(QObject* parent = nullptr);
    ~CWakeChannel() override;

    // Only for the holder of the single-instance lock: whatever is at socketPath was left by a
    // copy that ended without cleaning up, and is removed first. False when it cannot listen.
    bool Listen(const QString& socketPath);

    // One attempt to wake the copy that listens at socketPath; false when none listens (yet).
    // It needs no application object: a later copy wakes the running one before making its own.
    static bool Wake(const QString& socketPath);

Q_SIGNALS:
    void WakeUp();

private:
    // The system's listening end, while there is one.
    struct Listener;
    void OnCallers();

    std::unique_ptr<Listener> m_listener;
};
