/*
 * Wraps one network reply as a small state machine: waiting, open once a success status is in, or
 * failed, which is final. The reply's signals and two timers move it along, and changes are
 * announced through Changed. The blocking waits build on that signal, running a nested event loop
 * until their condition holds or the file has failed. Reading, pausing and incoming data all act
 * on the same stall timer.
 */
#include "update/RemoteFile.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "update/core/UpdateLocation.h"

namespace {

// What is buffered ahead of the reader: a paused download does not pile up in memory.
constexpr qint64 kReadBufferSize = 256 * 1024;
constexpr int kMaxRedirects = 5;

} // namespace

CRemoteFile::CRemoteFile(QNetworkAccessManager& network, const QUrl& url, Timeouts timeouts, QObject* parent)
    : QObject(parent)
{
    // m_reply stays null here, which is why methods such as Size test it. No Changed is emitted,
    // as nobody can be connected yet; callers ask HasFailed.
    if (!IsPermitted(url)) {
        m_bFailed = true;
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("AutoUpdateAgent"));
    // Always the server's current file, never a cached copy.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, so each target
    // has to pass IsPermitted like the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    m_reply = network.get(request);
    m_reply->setReadBufferSize(kReadBufferSize);

    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (IsPermitted(target))
            Q_EMIT m_reply->redirectAllowed();
        else
            Fail();
    });
    connect(m_reply, &QNetworkReply::requestSent, &m_connectTimer, &QTimer::stop);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &CRemoteFile::OnMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &CRemoteFile::OnProgress);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        m_connectTimer.stop();
        m_stallTimer.stop();
        if (m_reply->error() == QNetworkReply::NoError)
            OnMetaData();
        // An answer without a successful status (a redirect not followed) is a failure too.
        if (!m_bOpen)
            Fail();
        Q_EMIT Changed();
    });

    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(timeouts.connect);
    connect(&m_connectTimer, &QTimer::timeout, this, &CRemoteFile::Fail);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(timeouts.stall);
    connect(&m_stallTimer, &QTimer::timeout, this, &CRemoteFile::Fail);
    m_connectTimer.start();
    // Runs from the start and is not restarted when the request goes out: with a stall time of 30
    // s, the answer has to begin within 30 s of construction.
    m_stallTimer.start();
}

CRemoteFile::~CRemoteFile()
{
    if (m_reply) {
        // Disconnected first, since abort emits finished, which would otherwise reach an object
        // being destroyed.
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

bool CRemoteFile::IsPermitted(const QUrl& url)
{
    const QByteArray scheme = url.scheme().toLower().toLatin1();
    const QByteArray host = url.host(QUrl::FullyEncoded).toLower().toLatin1();
    return url.isValid() && IsPermittedUpdateAddress(scheme.toStdString(), host.toStdString());
}

void CRemoteFile::OnMetaData()
{
    if (m_bFailed || m_bOpen || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    if (code >= 300 && code < 400)
        return; // a redirect being followed
    if (code < 200 || code >= 300) {
        Fail();
        return;
    }
    m_bOpen = true;
    OnProgress();
}

void CRemoteFile::OnProgress()
{
    if (!m_bPaused && m_reply && !m_reply->isFinished())
        m_stallTimer.start();
    Q_EMIT Changed();
}

void CRemoteFile::Fail()
{
    if (m_bFailed)
        return;
    // Set before Changed goes out below, because WaitUntil tests it when that signal wakes it.
    m_bFailed = true;
    m_connectTimer.stop();
    m_stallTimer.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        // Once the reply's own signal has returned: a reply aborted inside it reports twice.
        QMetaObject::invokeMethod(
            m_reply,
            [reply = m_reply] {
                if (reply && !reply->isFinished())
                    reply->abort();
            },
            Qt::QueuedConnection);
    }
    Q_EMIT Changed();
}

void CRemoteFile::Abort()
{
    Fail();
}

bool CRemoteFile::IsComplete() const
{
    // A finished reply may still hold unread bytes, so a reader has to go on until Read returns
    // none.
    return IsOpen() && m_reply && m_reply->isFinished();
}

qint64 CRemoteFile::BytesAvailable() const
{
    return IsOpen() && m_reply ? m_reply->bytesAvailable() : 0;
}

qint64 CRemoteFile::Size() const
{
    const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    return length.isValid() ? length.toLongLong() : -1;
}

// Emits Changed by way of OnProgress, so a slot that reads must expect to be called again. After a
// failure, bytes still buffered are not given out.
QByteArray CRemoteFile::Read(qint64 maxBytes)
{
    if (!IsOpen() || !m_reply)
        return {};
    const QByteArray bytes = m_reply->read(maxBytes);
    // Reading frees the buffer, so more may come in: the stall watch starts over.
    if (!bytes.isEmpty())
        OnProgress();
    return bytes;
}

void CRemoteFile::SetPaused(bool paused)
{
    m_bPaused = paused;
    if (paused)
        m_stallTimer.stop();
    else if (m_reply && !m_reply->isFinished() && !m_bFailed)
        m_stallTimer.start();
}

void CRemoteFile::WaitUntil(const std::function<bool()>& done)
{
    // The window keeps answering while the server is asked.
    while (!m_bFailed && !done()) {
        // The condition was tested just before, so a state already reached does not wait for a
        // signal that has passed.
        QEventLoop loop;
        connect(this, &CRemoteFile::Changed, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool CRemoteFile::WaitUntilOpen()
{
    WaitUntil([this] { return m_bOpen; });
    return IsOpen();
}

// maxBytes must stay within kReadBufferSize: a full buffer takes nothing more in, and without new
// data the stall timer would fail the file. The installer's copy asks for 64 KiB of the 256.
void CRemoteFile::WaitForData(qint64 maxBytes)
{
    WaitUntil([this, maxBytes] { return m_bOpen && (m_reply->bytesAvailable() >= maxBytes || m_reply->isFinished()); });
}
