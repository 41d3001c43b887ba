#pragma once
// One file asked of the update server: a GET that runs on the event loop, refused before any
// request when its address may not be used for updates, failing when the server cannot be
// reached in time, answers with an error, redirects elsewhere or stalls.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

class CRemoteFile : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        std::chrono::milliseconds connect; // until the request has gone out
        std::chrono::milliseconds stall; // without any data coming in
    };

    // Sends the request; a refused address fails at once without one.
    CRemoteFile(QNetworkAccessManager& network, const QUrl& url, Timeouts timeouts, QObject* parent = nullptr);
    ~CRemoteFile() override;

    // The server answered with success and the body is arriving.
    bool IsOpen() const { return m_bOpen && !m_bFailed; }
    bool HasFailed() const { return m_bFailed; }
    // The whole body has arrived.
    bool IsComplete() const;
    qint64 BytesAvailable() const;
    // The body's size as the server announced it; -1 when unknown.
    qint64 Size() const;
    QByteArray Read(qint64 maxBytes);

    // Runs the event loop until the file is open or has failed; true when open.
    bool WaitUntilOpen();
    // Runs the event loop until maxBytes can be read, the body is complete or the file failed.
    void WaitForData(qint64 maxBytes);

    // A paused file does not count a stall: nothing is read while the user is asked.
    void SetPaused(bool paused);
    // Fails the file now; a wait under way returns.
    void Abort();

    static bool IsPermitted(const QUrl& url);

Q_SIGNALS:
    // Something happened: opened, data arrived, completed or failed.
    void Changed();

private:
    void Fail();
    void OnMetaData();
    void OnProgress();
    void WaitUntil(const std::function<bool()>& done);

    QPointer<QNetworkReply> m_reply;
    QTimer m_connectTimer;
    QTimer m_stallTimer;
    bool m_bOpen = false;
    bool m_bFailed = false;
    bool m_bPaused = false;
};
