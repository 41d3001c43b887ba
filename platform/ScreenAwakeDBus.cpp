#include "platform/ScreenAwake.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

// The freedesktop screen-saver service on the session bus: Inhibit answers a cookie that
// UnInhibit hands back. The calls are asynchronous, so that a slow or absent service never
// stalls the window that holds the screen awake.
namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

void SendUnInhibit(quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}
} // namespace

struct CScreenAwake::Impl {
    QString reason;
    bool wanted = false;
    bool hasCookie = false;
    quint32 cookie = 0;
    // The Inhibit call still waiting for its answer; it owns itself once this object goes.
    QPointer<QDBusPendingCallWatcher> pending;

    void OnInhibitAnswered(QDBusPendingCallWatcher* watcher)
    {
        watcher->deleteLater();
        pending = nullptr;
        const QDBusPendingReply<quint32> reply = *watcher;
        if (reply.isError())
            return; // no screen saver to ask: nothing to keep or give back
        if (!wanted) {
            SendUnInhibit(reply.value()); // released while the answer was on its way
            return;
        }
        cookie = reply.value();
        hasCookie = true;
    }
};

CScreenAwake::CScreenAwake(QString reason)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->reason = std::move(reason);
}

CScreenAwake::~CScreenAwake()
{
    Hold(false);
    if (QDBusPendingCallWatcher* watcher = m_impl->pending) {
        // The answer comes after this object is gone: the cookie it brings is given back at once.
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<quint32> reply = *w;
            if (!reply.isError())
                SendUnInhibit(reply.value());
        });
    }
}

void CScreenAwake::Hold(bool hold)
{
    if (hold == m_impl->wanted)
        return;
    m_impl->wanted = hold;
    if (!hold) {
        if (m_impl->hasCookie)
            SendUnInhibit(m_impl->cookie);
        m_impl->hasCookie = false;
        return;
    }
    if (m_impl->pending)
        return; // the earlier request still stands; its answer will be kept
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Folionex") << m_impl->reason;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    m_impl->pending = watcher;
    Impl* impl = m_impl.get();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [impl](QDBusPendingCallWatcher* w) { impl->OnInhibitAnswered(w); });
}

bool CScreenAwake::IsHeld() const
{
    return m_impl->wanted;
}
