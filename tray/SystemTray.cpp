#include "tray/SystemTray.h"

#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <utility>

#include "controls/FramePlacement.h"
#include "tray/OutlineAnimation.h"

CSystemTray theTray;

namespace {

// Runs an action once, when a window is first exposed after being shown.
class CExposeWatch : public QObject {
public:
    CExposeWatch(QWindow* window, std::function<void()> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            deleteLater();
            std::exchange(m_action, nullptr)();
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

CSystemTray::CSystemTray() = default;

// The icon went with the application object (OnApplicationEnd); nothing of Qt may be
// touched this late in the process.
CSystemTray::~CSystemTray() = default;

bool CSystemTray::AddTrayIcon(const QIcon& icon)
{
    m_bTraySupported = true;
    if (m_pIcon.isNull()) {
        m_pMenu = new QMenu;
        QAction* display = m_pMenu->addAction(QStringLiteral("Display Folionex"));
        display->setData(kDisplayCommand);
        QFont bold = display->font();
        bold.setBold(true);
        display->setFont(bold);
        m_pMenu->setDefaultAction(display);
        m_pMenu->addAction(QStringLiteral("Exit"))->setData(kExitCommand);
        connect(m_pMenu, &QMenu::triggered, this, [this](QAction* action) {
            if (action->data().toInt() == kDisplayCommand)
                Q_EMIT displayRequested();
            else if (action->data().toInt() == kExitCommand)
                Q_EMIT exitRequested();
        });

        m_pIcon = new QSystemTrayIcon;
        m_pIcon->setToolTip(QStringLiteral("Folionex"));
        m_pIcon->setContextMenu(m_pMenu);
        connect(m_pIcon, &QSystemTrayIcon::activated, this, &CSystemTray::OnTrayIconEvent);

        m_pHostWatch = new QTimer;
        m_pHostWatch->setInterval(kHostWatchMs);
        connect(m_pHostWatch, &QTimer::timeout, this, &CSystemTray::OnTrayHostCheck);
        qAddPostRoutine(&CSystemTray::OnApplicationEnd);
    }
    m_bBalloonSupported = QSystemTrayIcon::supportsMessages();
    m_pIcon->setIcon(icon);
    // Shown even without a tray host: the toolkit docks it as soon as one starts.
    m_pIcon->show();
    m_pHostWatch->start();

    const bool ok = QSystemTrayIcon::isSystemTrayAvailable();
    m_bIconDeleted = !ok;
    m_bIconAbsent = !ok;
    m_bReAddPending = !ok;
    return ok;
}

bool CSystemTray::ShowGreetingBalloon()
{
    if (!m_bBalloonSupported || !IsIconShown())
        return false;
    m_pIcon->showMessage(QStringLiteral("Folionex is Here!!!"), QStringLiteral("Quorvane"),
                         QSystemTrayIcon::Information, kBalloonTimeoutMs);
    return true;
}

bool CSystemTray::IsIconShown() const
{
    return !m_pIcon.isNull() && m_pIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void CSystemTray::OnTrayIconEvent(QSystemTrayIcon::ActivationReason reason)
{
    // The right button opens the context menu by itself; single clicks do nothing.
    if (reason == QSystemTrayIcon::DoubleClick)
        Q_EMIT displayRequested();
}

void CSystemTray::OnTrayHostCheck()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == !m_bIconAbsent)
        return;
    // On X11 the toolkit docks the icon in a new host by itself; a host that was not
    // told about the icon gets it shown afresh.
    if (available && m_pIcon->geometry().isEmpty()) {
        m_pIcon->hide();
        m_pIcon->show();
    }
    m_bIconAbsent = !available;
    m_bReAddPending = !available;
    if (available)
        m_bIconDeleted = false;
    Q_EMIT trayHostChanged(available);
}

void CSystemTray::DeleteIcon()
{
    m_bReAddPending = false;
    delete m_pHostWatch;
    delete m_pIcon;
    delete m_pMenu;
    m_bIconAbsent = true;
    m_bIconDeleted = true;
}

void CSystemTray::OnApplicationEnd()
{
    theTray.DeleteIcon();
}

bool CSystemTray::AnimationsEnabled(const QWidget* window)
{
    return QApplication::style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, window) > 0;
}

QRect CSystemTray::GetNotificationAreaRect()
{
    if (!theTray.m_pIcon.isNull()) {
        const QRect icon = theTray.m_pIcon->geometry();
        if (!icon.isEmpty())
            return icon;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    const QRect work = screen->availableGeometry();
    return QRect(QPoint(work.right() - 150, work.bottom() - 30), work.bottomRight());
}

bool CSystemTray::HideWindowToTray(QWidget* window, std::string_view key, bool forceAnimation, bool savePlacement)
{
    if (window == nullptr)
        return false;
    if (savePlacement)
        PersistFramePlacement(window, key, true, false);
    if (!theTray.IsIconShown()) {
        // With no tray to come back from, the task bar has to bring the window back.
        window->showMinimized();
        return false;
    }
    if (forceAnimation || AnimationsEnabled(window))
        COutlineAnimation::Run(window->frameGeometry(), GetNotificationAreaRect(), window);
    // QWidget's own setVisible: QDialog's would end a running exec(), and a window in the
    // tray is still running.
    window->QWidget::setVisible(false);
    return true;
}

void CSystemTray::RestoreWindowFromTray(QWidget* window, std::string_view key, bool forceAnimation, bool restorePlacement)
{
    if (window == nullptr)
        return;
    const bool onScreen = window->isVisible() && !window->isMinimized();
    const bool animate = !window->isVisible() && (forceAnimation || AnimationsEnabled(window));
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    ShowInPlace(window);
    window->raise();
    window->activateWindow();

    auto finish = [window = QPointer<QWidget>(window), key = std::string(key), animate, restorePlacement] {
        if (window.isNull())
            return;
        if (animate)
            COutlineAnimation::Run(GetNotificationAreaRect(), window->frameGeometry(), window);
        if (restorePlacement)
            PersistFramePlacement(window, key, false, false);
    };
    // A window manager may ignore a maximise asked of a window it has not taken over
    // again, so a window coming back waits for its next exposure; the exposed flag it
    // still carries may predate the hide.
    if (onScreen || window->windowHandle() == nullptr)
        finish();
    else
        new CExposeWatch(window->windowHandle(), std::move(finish));
}
