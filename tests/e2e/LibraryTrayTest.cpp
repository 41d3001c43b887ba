#include "library/FolionexDlg.h"
#include "tray/SendToTray.h"
#include "registry/Registry.h"
#include "tests/e2e/DesktopTools.h"
#include "tray/SystemTray.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace DesktopTools;

namespace {

const QString kGreeting = QStringLiteral("Folionex is Here!!!");

// The greeting balloons on the screen now.
QList<QWidget*> Balloons()
{
    QList<QWidget*> balloons;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        for (const QLabel* label : widget->findChildren<QLabel*>()) {
            if (label->text() == kGreeting)
                balloons << widget;
        }
    }
    return balloons;
}

QStringList Steps(const char* steps)
{
    return QString::fromLatin1(steps).split(QLatin1Char(' '));
}

} // namespace

// When the library window greets the user from the tray, over first and later runs of the
// program, on a desktop with a real tray host.
class LibraryTrayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // First: the process has made no program icon yet.
    void programIcons_madeOnceTheWindowIsDrawn();
    void balloon_greetsOnFirstHidesOnly_data();
    void balloon_greetsOnFirstHidesOnly();
    // Last: it stores a greeting.
    void trayIcon_shownForAStartStraightIntoTheTray();

private:
    QTemporaryDir m_temp;
};

void LibraryTrayTest::initTestCase()
{
    QVERIFY(m_temp.isValid());
    qputenv("XDG_CONFIG_HOME", (m_temp.path() + QStringLiteral("/config")).toUtf8());
    QVERIFY(QDir(m_temp.path()).mkpath(QStringLiteral("Books/Shelf")));
    QFile book(m_temp.path() + QStringLiteral("/Books/Shelf/Jane Austen - Emma.htm"));
    QVERIFY(book.open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
}

void LibraryTrayTest::programIcons_madeOnceTheWindowIsDrawn()
{
    CFolionexDlg dialog((m_temp.path() + QStringLiteral("/Books/")).toStdString());
    QVERIFY(theTray.TrayIcon() == nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY_WITH_TIMEOUT(theTray.IsIconShown(), 20000);
    // The window's own icon, for the task bar and the frame.
    QVERIFY(!dialog.windowIcon().isNull());
    dialog.OnTrayExit();
}

void LibraryTrayTest::balloon_greetsOnFirstHidesOnly_data()
{
    // One row is one run of the program. Steps: "close" (the close box) or "hide" (the Hide
    // button), with + when the greeting shows and - when it does not; the window comes
    // back from the tray between steps.
    QTest::addColumn<QVariant>("countBefore"); // invalid: nothing stored
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("countAfter");
    QTest::newRow("first run") << QVariant() << Steps("close+ close- hide+ hide-") << 1;
    QTest::newRow("second run") << QVariant(1) << Steps("close- hide+ hide- close-") << 2;
    QTest::newRow("later run, Hide first") << QVariant(4) << Steps("hide+ close-") << 5;
    QTest::newRow("count below zero") << QVariant(-3) << Steps("close+ close-") << -2;
}

void LibraryTrayTest::balloon_greetsOnFirstHidesOnly()
{
    QFETCH(QVariant, countBefore);
    QFETCH(QStringList, steps);
    QFETCH(int, countAfter);
    const CCurrentUserRegistryObject reg;
    if (countBefore.isValid())
        QVERIFY(RegistryWriteDword(reg, kProgramKey, "BalloonCount", countBefore.toInt()));
    ThisRun() = {};

    CFolionexDlg dialog((m_temp.path() + QStringLiteral("/Books/")).toStdString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(dialog.IsFirstLayoutDone());
    QTRY_VERIFY_WITH_TIMEOUT(theTray.IsIconShown(), 20000);

    for (const QString& step : steps) {
        for (QWidget* balloon : Balloons())
            balloon->hide();
        QTRY_VERIFY_WITH_TIMEOUT(IsMapped(dialog) && IsListedByWindowManager(dialog), 10000);

        if (step.startsWith(QLatin1String("close")))
            dialog.close();
        else
            QTest::mouseClick(dialog.GetControl(CFolionexDlg::IDC_HIDE), Qt::LeftButton);
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY2(Balloons().isEmpty() != step.endsWith(QLatin1Char('+')), qPrintable(step));

        dialog.OnTrayDisplay();
        QVERIFY(dialog.isVisible());
    }
    std::int32_t count = 0;
    RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "BalloonCount", count, 0);
    QCOMPARE(count, countAfter);
    dialog.OnTrayExit();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void LibraryTrayTest::trayIcon_shownForAStartStraightIntoTheTray()
{
    // A later start by the logon entry, of a user who keeps the program in the tray: the
    // window is never drawn, and the icon must be there for it to go into the tray rather
    // than be minimised.
    theTray.TrayIcon()->hide();
    const CCurrentUserRegistryObject reg;
    QVERIFY(RegistryWriteDword(reg, kProgramKey, "AutoStart", 1));
    QVERIFY(RegistryWriteDword(reg, kProgramKey, "SysTray", 1));
    CFolionexDlg dialog((m_temp.path() + QStringLiteral("/Books/")).toStdString());
    dialog.m_bStartedAtLogon = true;
    dialog.show();
    QVERIFY(theTray.IsIconShown());
    QVERIFY(!dialog.isVisible() && !dialog.isMinimized());
    dialog.OnTrayDisplay();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.OnTrayExit();
}

QTEST_MAIN(LibraryTrayTest)
#include "LibraryTrayTest.moc"
