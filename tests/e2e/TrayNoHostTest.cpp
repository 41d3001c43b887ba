/*
 * Drives the program's tray code on a desktop where no tray host is running, then starts one and
 * checks that the icon turns up by itself. The tests share theTray and run in declaration order,
 * and that order matters: the first leaves a failed icon behind, the second relies on there still
 * being no tray, and the last expects the pending icon to be added once a host appears.
 */
#include "controls/FramePlacement.h"
#include "controls/core/WindowPlacement.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "resources/Pictures.h"
#include "tests/e2e/DesktopTools.h"
#include "tray/SystemTray.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace DesktopTools;

// The tray icon on a desktop that has no tray host at first.
class TrayNoHostTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void addTrayIcon_failsAndBalloonIsSkipped();
    void hide_minimisesAndRestoreBringsWindowBack();
    void trayHostStartingLater_getsTheIcon();

private:
    QTemporaryDir m_configHome;
    // Null until the last test starts the host, so cleanup has to check it: cleanupTestCase also
    // runs when an earlier step has failed.
    std::unique_ptr<QProcess> m_trayHost;
};

void TrayNoHostTest::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
    // Precondition of the whole run: with a host already there, adding the icon could succeed and
    // the next two tests would prove nothing.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
}

void TrayNoHostTest::cleanupTestCase()
{
    if (m_trayHost) {
        m_trayHost->kill();
        m_trayHost->waitForFinished();
    }
}

void TrayNoHostTest::addTrayIcon_failsAndBalloonIsSkipped()
{
    QVERIFY(!theTray.AddTrayIcon(Pictures::ProgramIcon()));
    QVERIFY(!theTray.IsIconShown());
    // The failed attempt is remembered as a pending re-add, which the last test depends on.
    QVERIFY(theTray.m_bIconAbsent && theTray.m_bIconDeleted && theTray.m_bReAddPending);
    QVERIFY(!theTray.ShowGreetingBalloon());
}

void TrayNoHostTest::hide_minimisesAndRestoreBringsWindowBack()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tray test window"));
    window.setGeometry(210, 160, 520, 390);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Until the window manager has reported its decorations, frame and client area are the same
    // rectangle. Reading the frame earlier would give the wrong reference for the comparison at
    // the end.
    QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), kDesktopWaitMs);
    const QRect frame = window.frameGeometry();

    // False means the window did not go into a tray; it is minimised instead.
    QVERIFY(!CSystemTray::HideWindowToTray(&window, kProgramKey, false, true));
    QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), kDesktopWaitMs);
    // Still a window of the desktop, which its task bar can bring back.
    QVERIFY(window.isVisible());
    QVERIFY2(IsListedByWindowManager(window), Describe(window));
    std::uint8_t buffer[kWindowPlacementSize] = {};
    std::size_t stored = 0;
    QVERIFY(RegistryReadValue(CCurrentUserRegistryObject(), kProgramKey, kFrameSet.name, buffer, sizeof buffer, stored));
    const auto placement = DecodeWindowPlacement(buffer, stored);
    QVERIFY(placement.has_value());
    // The window is minimised by now, yet the stored state is the normal one it had before.
    QCOMPARE(placement->showCmd, ShowCommand::kShowNormal);

    CSystemTray::RestoreWindowFromTray(&window, kProgramKey, false, true);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized() && IsMapped(window), kDesktopWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry(), frame, kDesktopWaitMs);
}

void TrayNoHostTest::trayHostStartingLater_getsTheIcon()
{
    // The spy exists before the host starts, so the signal cannot slip by unseen.
    QSignalSpy hostSpy(&theTray, &CSystemTray::trayHostChanged);
    m_trayHost = StartTrayHost();
    QTRY_COMPARE_WITH_TIMEOUT(hostSpy.size(), 1, kDesktopWaitMs);
    QCOMPARE(hostSpy.at(0).at(0).toBool(), true);
    // AddTrayIcon is not called again here; the icon comes from the re-add left pending by the
    // first test.
    QVERIFY(theTray.IsIconShown());
    QVERIFY(!theTray.m_bIconAbsent && !theTray.m_bIconDeleted && !theTray.m_bReAddPending);
    QTRY_VERIFY_WITH_TIMEOUT(IsDockedInTrayHost(theTray.TrayIcon()->geometry()), kDesktopWaitMs);

    // From now on hiding goes into the tray.
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(CSystemTray::HideWindowToTray(&window, kProgramKey, false, false));
    QVERIFY(!window.isVisible());
    // Qt's own visible flag changes at once, but the X server unmaps the window a little later,
    // hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!IsMapped(window), kDesktopWaitMs);
}

QTEST_MAIN(TrayNoHostTest)
#include "TrayNoHostTest.moc"
