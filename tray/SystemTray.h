#pragma once
// The program's icon in the notification area (tray): tooltip, the two-item menu, the
// greeting balloon, and hiding a top-level window into the tray and bringing it back.

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>

#include <string_view>

class QWidget;

class CSystemTray : public QObject {
    Q_OBJECT
public:
    static constexpr int kTrayMenuId = 158; // the menu resource, also the icon's id
    static constexpr int kDisplayCommand = 32774; // "Display Folionex", and a double click
    static constexpr int kExitCommand = 32773; // "Exit"
    static constexpr int kBalloonTimeoutMs = 10000;
    // How often the tray host is looked for; a host that starts later gets the icon then.
    static constexpr int kHostWatchMs = 1000;

    CSystemTray();
    ~CSystemTray() override;
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Shows `icon` with the tooltip "Folionex" and the tray menu. Returns false when no
    // tray host is running now; the icon is still kept and appears once a host starts.
    bool AddTrayIcon(const QIcon& icon);

    // "Folionex is Here!!!" over "Quorvane" for 10 seconds. False, and nothing shown, when
    // the icon is not in a tray or the desktop shows no balloons.
    bool ShowGreetingBalloon();

    // The icon sits in a running tray host, so a window hidden into the tray can come back.
    bool IsIconShown() const;

    // Takes `window` off the screen and out of the task bar, saving its placement first
    // (as "FrameSet" under `key`) when savePlacement is set, with an outline flying to the
    // icon unless the desktop turns animations off (forceAnimation overrides that).
    // A running modal loop of the window (QDialog::exec) goes on while it is hidden.
    // Without a tray host the window is minimised instead, so that the task bar can
    // still bring it back; the result tells which happened (true: in the tray).
    static bool HideWindowToTray(QWidget* window, std::string_view key, bool forceAnimation, bool savePlacement);

    // Shows `window` again (hidden or minimised by HideWindowToTray) and, when
    // restorePlacement is set, puts it where "FrameSet" under `key` says.
    static void RestoreWindowFromTray(QWidget* window, std::string_view key, bool forceAnimation, bool restorePlacement);

    // The icon's rectangle on the screen, or without one a spot at the bottom right of
    // the primary screen's work area: where the hide animation ends.
    static QRect GetNotificationAreaRect();

    // Whether the desktop wants animations: its style's animation duration is not 0.
    static bool AnimationsEnabled(const QWidget* window);

    QSystemTrayIcon* TrayIcon() const { return m_pIcon; }
    QMenu* TrayMenu() const { return m_pMenu; }

    bool m_bTraySupported = false; // the toolkit offers a tray icon; set by AddTrayIcon
    bool m_bIconAbsent = true; // the icon is taken to be missing from the tray
    bool m_bIconDeleted = true; // the icon was never added, or has been deleted
    bool m_bReAddPending = false; // waiting for a tray host to show the icon
    bool m_bBalloonSupported = false; // the desktop shows balloon messages

Q_SIGNALS:
    void displayRequested(); // command 32774
    void exitRequested(); // command 32773
    // A tray host started or went away; hiding into the tray works only while one runs.
    void trayHostChanged(bool available);

private:
    void OnTrayIconEvent(QSystemTrayIcon::ActivationReason reason);
    void OnTrayHostCheck();
    // Removes the icon while the application object still exists.
    void DeleteIcon();
    static void OnApplicationEnd();

    QPointer<QSystemTrayIcon> m_pIcon;
    QPointer<QMenu> m_pMenu;
    QPointer<QTimer> m_pHostWatch;
};

// The one tray object of the process.
extern CSystemTray theTray;
