/*
 * Exercises the tray icon, its menu and balloon, and hiding windows into the tray, on a desktop
 * whose tray host is already running. Input is sent with xdotool as pointer events on the screen,
 * so clicks travel through the tray host to the icon and come back as signals of theTray, which
 * spies count. The icon is added once in initTestCase and shared by the tests that follow. The
 * host restart comes last because it kills the host the other tests need and replaces it with one
 * this class owns.
 */
#include "controls/FramePlacement.h"
#include "tests/support/StoredPlacement.h"
#include "controls/core/WindowPlacement.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "resources/Pictures.h"
#include "tests/e2e/DesktopTools.h"
#include "tray/OutlineAnimation.h"
#include "tray/SystemTray.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

using namespace DesktopTools;

namespace {

// Moves the pointer and clicks in a single xdotool command, in screen coordinates. Button 1 is the
// left one and 3 the right one. With repeat 2 the clicks are 60 ms apart, close enough together to
// count as a double click.
void ClickAt(const QPoint& global, int button, int repeat = 1)
{
    Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                                    QStringLiteral("--delay"), QStringLiteral("60"), QString::number(button)});
}

// Finds the outlines now flying by looking through the application's top-level widgets. Hidden
// ones are left out, so an outline that has finished but is not yet deleted does not count. The
// pointers are borrowed: an outline removes itself on arrival, so don't keep them while events are
// being processed.
QList<COutlineAnimation*> Outlines()
{
    QList<COutlineAnimation*> outlines;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* outline = qobject_cast<COutlineAnimation*>(widget);
        if (outline != nullptr && outline->isVisible())
            outlines.append(outline);
    }
    return outlines;
}

// A desktop whose animations are switched off.
class NoAnimationStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override
    {
        // A duration of 0 is how a Qt style says that widgets should not animate. Every other hint
        // goes to the base style, so nothing else about the look changes.
        if (hint == SH_Widget_Animation_Duration)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

// The tray icon on a desktop with a real tray host (trayer).
class TrayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void icon_isDockedWithItsTooltip();
    void menu_hasDisplayAsBoldDefaultAndExit();
    void doubleClick_requestsDisplay();
    void greetingBalloon_showsTitleAndText();
    void hideThenRestore_leavesScreenAndComesBackInPlace_data();
    void hideThenRestore_leavesScreenAndComesBackInPlace();
    void hiddenDialog_keepsItsModalLoopRunning();
    void hide_fliesOutlineUnlessAnimationsAreOff_data();
    void hide_fliesOutlineUnlessAnimationsAreOff();
    void trayHostRestart_bringsIconBack();

private:
    QTemporaryDir m_configHome;
    // Set only by the last test. The host that runs at the start is not held here, so cleanup ends
    // just the one this class started.
    std::unique_ptr<QProcess> m_trayHost;
};

void TrayTest::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
    // The host may still be starting up, so its arrival is waited for before the icon is added.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kDesktopWaitMs);
    QVERIFY(theTray.AddTrayIcon(Pictures::ProgramIcon()));
}

void TrayTest::cleanupTestCase()
{
    if (m_trayHost) {
        m_trayHost->kill();
        m_trayHost->waitForFinished();
    }
}

void TrayTest::icon_isDockedWithItsTooltip()
{
    QVERIFY(theTray.IsIconShown());
    QVERIFY(!theTray.m_bIconAbsent && !theTray.m_bIconDeleted && !theTray.m_bReAddPending);
    QCOMPARE(theTray.TrayIcon()->toolTip(), QStringLiteral("Folionex"));
    QTRY_VERIFY_WITH_TIMEOUT(IsDockedInTrayHost(theTray.TrayIcon()->geometry()), kDesktopWaitMs);
    // While the icon is shown, the notification area is reported as the icon's own rectangle.
    QCOMPARE(CSystemTray::GetNotificationAreaRect(), theTray.TrayIcon()->geometry());
}

void TrayTest::menu_hasDisplayAsBoldDefaultAndExit()
{
    QMenu* menu = theTray.TrayMenu();
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Display Folionex"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Exit"));
    QCOMPARE(menu->defaultAction(), actions[0]);
    QVERIFY(actions[0]->font().bold());
    QVERIFY(!actions[1]->font().bold());

    // A right click on the icon opens the menu; choosing "Exit" asks the program to end.
    QSignalSpy exitSpy(&theTray, &CSystemTray::exitRequested);
    QSignalSpy displaySpy(&theTray, &CSystemTray::displayRequested);
    // The click position is taken from the icon's geometry, which is of use only once the icon
    // sits in the host.
    QTRY_VERIFY_WITH_TIMEOUT(IsDockedInTrayHost(theTray.TrayIcon()->geometry()), kDesktopWaitMs);
    ClickAt(theTray.TrayIcon()->geometry().center(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kDesktopWaitMs);
    // actionGeometry() is relative to the menu, while xdotool needs a position on the screen.
    ClickAt(menu->mapToGlobal(menu->actionGeometry(actions[1]).center()), 1);
    QTRY_COMPARE_WITH_TIMEOUT(exitSpy.size(), 1, kDesktopWaitMs);
    // Choosing "Exit" must not ask for the window as well.
    QCOMPARE(displaySpy.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), kDesktopWaitMs);
}

void TrayTest::doubleClick_requestsDisplay()
{
    QSignalSpy displaySpy(&theTray, &CSystemTray::displayRequested);
    QSignalSpy exitSpy(&theTray, &CSystemTray::exitRequested);
    // Two left clicks have to end in one request to display.
    ClickAt(theTray.TrayIcon()->geometry().center(), 1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(displaySpy.size(), 1, kDesktopWaitMs);
    QCOMPARE(exitSpy.size(), 0);
}

void TrayTest::greetingBalloon_showsTitleAndText()
{
    QVERIFY(theTray.ShowGreetingBalloon());
    // Collects the text of each label in the visible top-level widgets, because the balloon is a
    // widget of this process with its title and text in labels. It is a lambda so that every retry
    // of the wait below searches afresh.
    auto balloonTexts = [] {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) {
                for (const QLabel* label : widget->findChildren<QLabel*>())
                    texts << label->text();
            }
        }
        return texts;
    };
    QTRY_VERIFY_WITH_TIMEOUT(balloonTexts().contains(QStringLiteral("Folionex is Here!!!")), kDesktopWaitMs);
    // Needs no wait of its own: the title has been found, and the text belongs to the same
    // balloon.
    QVERIFY(balloonTexts().contains(QStringLiteral("Quorvane")));
}

void TrayTest::hideThenRestore_leavesScreenAndComesBackInPlace_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised") << true;
}

void TrayTest::hideThenRestore_leavesScreenAndComesBackInPlace()
{
    QFETCH(bool, maximised);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tray test window"));
    window.setGeometry(210, 160, 520, 390);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Being listed is established before hiding, so that its absence afterwards can only come from
    // the hiding.
    QTRY_VERIFY2_WITH_TIMEOUT(IsListedByWindowManager(window), Describe(window), kDesktopWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), kDesktopWaitMs); // the frame is known
    // Taken before maximising, so it is the normal frame in both rows.
    const QRect normalFrame = window.frameGeometry();
    if (maximised) {
        window.showMaximized();
        // The state flag can change before the window has its new size. The window was set 520
        // wide, so a width above 1000 shows that the resize has arrived too.
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.width() > 1000, kDesktopWaitMs);
    }

    QVERIFY(CSystemTray::HideWindowToTray(&window, kProgramKey, false, true));
    QVERIFY(!window.isVisible());
    QTRY_VERIFY2_WITH_TIMEOUT(!IsMapped(window) && !IsListedByWindowManager(window), Describe(window), kDesktopWaitMs);
    const auto stored = StoredPlacement();
    QVERIFY(stored.has_value());
    // The window is hidden by now; what is stored is the state it had on the screen.
    QCOMPARE(stored->showCmd, maximised ? ShowCommand::kShowMaximized : ShowCommand::kShowNormal);

    // Whatever happens to the window meanwhile, it comes back where it was hidden.
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(40, 60, 300, 280);
    // The window now has a client area of 300 x 280 at 40, 60. In the "normal" row, a restore that
    // ignored the stored placement would therefore fail the frame comparison at the end.
    CSystemTray::RestoreWindowFromTray(&window, kProgramKey, false, true);
    QVERIFY(window.isVisible());
    QTRY_VERIFY2_WITH_TIMEOUT(IsMapped(window) && IsListedByWindowManager(window), Describe(window), kDesktopWaitMs);
    if (maximised) {
        // A maximised window's frame differs from its normal one, so only the state is compared.
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.width() > 1000, kDesktopWaitMs);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry(), normalFrame, kDesktopWaitMs);
}

// A QDialog normally leaves exec() when it is hidden, so hiding into the tray has to take the
// dialog off the screen without ending its loop. The test hides the dialog from inside exec(),
// waits 300 ms and checks that exec() has still not returned.
void TrayTest::hiddenDialog_keepsItsModalLoopRunning()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Tray test dialog"));
    bool inExec = false;
    bool restoredWhileRunning = false;
    // A zero timer fires only when events are processed, which here means inside exec().
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(CSystemTray::HideWindowToTray(&dialog, kProgramKey, false, false));
        QTimer::singleShot(300, &dialog, [&] {
            // inExec is true only between the two assignments around exec(). Had hiding ended the
            // loop, restoredWhileRunning would have stayed false.
            restoredWhileRunning = inExec;
            CSystemTray::RestoreWindowFromTray(&dialog, kProgramKey, false, false);
            // Ends the loop on purpose, which gives exec() its Accepted result.
            dialog.accept();
        });
    });
    inExec = true;
    const int result = dialog.exec();
    inExec = false;
    QVERIFY(restoredWhileRunning);
    QCOMPARE(result, int(QDialog::Accepted));
}

void TrayTest::hide_fliesOutlineUnlessAnimationsAreOff_data()
{
    // The expected outline follows from the other two columns: it flies when animations are on or
    // when it is forced. So off and not forced gives none, while off and forced gives one.
    QTest::addColumn<bool>("animationsOff");
    QTest::addColumn<bool>("forceAnimation");
    QTest::addColumn<bool>("outline");
    QTest::newRow("desktop animates") << false << false << true;
    QTest::newRow("animations off") << true << false << false;
    QTest::newRow("forced while off") << true << true << true;
}

void TrayTest::hide_fliesOutlineUnlessAnimationsAreOff()
{
    QFETCH(bool, animationsOff);
    QFETCH(bool, forceAnimation);
    QFETCH(bool, outline);
    // The application takes ownership of the style and deletes the one before it, so the new
    // object needs no delete here.
    QApplication::setStyle(animationsOff ? new NoAnimationStyle : QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    window.setGeometry(300, 300, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(Outlines().isEmpty(), kDesktopWaitMs); // those of earlier tests have landed

    QVERIFY(CSystemTray::HideWindowToTray(&window, kProgramKey, forceAnimation, false));
    // Checked without a wait: the outline must already exist when HideWindowToTray returns, and it
    // starts from the window's frame.
    QCOMPARE(Outlines().size(), outline ? 1 : 0);
    if (outline) {
        QCOMPARE(Outlines().first()->geometry(), window.frameGeometry());
        QTRY_VERIFY_WITH_TIMEOUT(Outlines().isEmpty(), kDesktopWaitMs); // it removes itself on arrival
    }
    // Coming back, the outline starts once the window is on the screen again.
    CSystemTray::RestoreWindowFromTray(&window, kProgramKey, forceAnimation, false);
    QTRY_VERIFY_WITH_TIMEOUT(window.windowHandle()->isExposed(), kDesktopWaitMs);
    // Exposure is the moment the returning outline starts, so it is counted right after that wait
    // and before it can land.
    QCOMPARE(Outlines().size(), outline ? 1 : 0);
    QTRY_VERIFY_WITH_TIMEOUT(Outlines().isEmpty(), kDesktopWaitMs);
    // The style belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TrayTest::trayHostRestart_bringsIconBack()
{
    QSignalSpy hostSpy(&theTray, &CSystemTray::trayHostChanged);
    KillTrayHost();
    QTRY_COMPARE_WITH_TIMEOUT(hostSpy.size(), 1, kDesktopWaitMs);
    QCOMPARE(hostSpy.at(0).at(0).toBool(), false);
    QVERIFY(!theTray.IsIconShown());
    // Losing the host leaves a re-add pending, which is what brings the icon back without another
    // call of AddTrayIcon.
    QVERIFY(theTray.m_bIconAbsent && theTray.m_bReAddPending);

    m_trayHost = StartTrayHost();
    // The same spy covers both changes: entry 0 is the host leaving with false, entry 1 its return
    // with true.
    QTRY_COMPARE_WITH_TIMEOUT(hostSpy.size(), 2, kDesktopWaitMs);
    QCOMPARE(hostSpy.at(1).at(0).toBool(), true);
    QVERIFY(theTray.IsIconShown());
    QVERIFY(!theTray.m_bIconAbsent && !theTray.m_bReAddPending);
    // The icon's position in the new host is needed for the double click below.
    QTRY_VERIFY_WITH_TIMEOUT(IsDockedInTrayHost(theTray.TrayIcon()->geometry()), kDesktopWaitMs);

    // The new host serves as well as the first one: a double click still asks for the window.
    QSignalSpy displaySpy(&theTray, &CSystemTray::displayRequested);
    ClickAt(theTray.TrayIcon()->geometry().center(), 1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(displaySpy.size(), 1, kDesktopWaitMs);
}

QTEST_MAIN(TrayTest)
#include "TrayTest.moc"
