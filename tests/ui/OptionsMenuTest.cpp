/*
 * Tests the options menu in two ways: as a built menu whose texts, command numbers and check marks
 * are read directly, and as a popup driven by key presses. The first stores option values in the
 * registry, builds CLibraryOptions and the menu from them, and compares the items. The second
 * opens the menu beside a button and checks the returned command, the position, the parent and
 * that the menu is gone afterwards. Each data row runs in its own settings home.
 */
#include "library/OptionsMenu.h"
#include "tests/support/ScopedConfigHome.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include "library/core/LibraryOptions.h"
#include "registry/Registry.h"

class OptionsMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_configHome.reset(); }
    void items_showTheOptionsAsCheckMarks_data();
    void items_showTheOptionsAsCheckMarks();
    void show_besideTheButton_returnsTheChosenCommand_data();
    void show_besideTheButton_returnsTheChosenCommand();

private:
    // Optional so that init() can build a new home and cleanup() can drop it around each data row.
    std::optional<ScopedConfigHome> m_configHome;
};

void OptionsMenuTest::init()
{
    m_configHome.emplace();
}

void OptionsMenuTest::items_showTheOptionsAsCheckMarks_data()
{
    QTest::addColumn<int>("autoStart");
    QTest::addColumn<int>("autoRead");
    QTest::addColumn<int>("sysTray");
    QTest::addColumn<int>("onTop");
    // AutoRead is 1 here although no check mark is expected: the menu has no item for it, so its
    // value must not show up in another item.
    QTest::newRow("none") << 0 << 1 << 0 << 0;
    QTest::newRow("start at logon") << 1 << 0 << 0 << 0;
    QTest::newRow("tray and on top") << 0 << 0 << 1 << 1;
    QTest::newRow("all") << 1 << 1 << 1 << 1;
}

void OptionsMenuTest::items_showTheOptionsAsCheckMarks()
{
    QFETCH(int, autoStart);
    QFETCH(int, autoRead);
    QFETCH(int, sysTray);
    QFETCH(int, onTop);
    const CCurrentUserRegistryObject registry;
    // The values are stored before the options object is built, so that the menu made from it
    // reflects them.
    QVERIFY(RegistryWriteDword(registry, kProgramKey, "AutoStart", autoStart));
    QVERIFY(RegistryWriteDword(registry, kProgramKey, "AutoRead", autoRead));
    QVERIFY(RegistryWriteDword(registry, kProgramKey, "SysTray", sysTray));
    QVERIFY(RegistryWriteDword(registry, kProgramKey, "WindowOnTop", onTop));
    const CLibraryOptions options("/opt/Folionex/");

    const auto menu = BuildOptionsMenu(options, nullptr);
    QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 8);
    // Last, after a separator, the two items of sharing the place, never checked.
    QVERIFY(items[5]->isSeparator());
    QCOMPARE(items[6]->text(), QStringLiteral("Share My Place with Other Computers..."));
    QCOMPARE(items[6]->data().toInt(), kCmdSharePlaces);
    QCOMPARE(items[7]->text(), QStringLiteral("This Computer's Name..."));
    QCOMPARE(items[7]->data().toInt(), kCmdComputerName);
    // Keeps the first five items, 0 to 4. Dropping two more below leaves the original items 2 to
    // 4, which line up with the three entries of texts, commands and checked.
    items = items.mid(0, 5);
    // The update check comes first, never checked, then a separator.
    QCOMPARE(items[0]->text(), QStringLiteral("Check for Updates..."));
    QCOMPARE(items[0]->data().toInt(), 32777);
    QVERIFY(!items[0]->isChecked());
    QVERIFY(items[1]->isSeparator());
    items = items.mid(2);
    const QStringList texts = {QStringLiteral("&Launch Folionex when I Log In"),
                               QStringLiteral("Start Folionex in the System &Tray"),
                               QStringLiteral("Keep the Reader on Top of all other Windows")};
    const QList<int> commands = {1022, 1023, 32776};
    const QList<bool> checked = {autoStart != 0, sysTray != 0, onTop != 0};
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->text(), texts[i]);
        QCOMPARE(items[i]->data().toInt(), commands[i]);
        QVERIFY(items[i]->isCheckable());
        QCOMPARE(items[i]->isChecked(), checked[i]);
    }
}

void OptionsMenuTest::show_besideTheButton_returnsTheChosenCommand_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("command");
    QTest::newRow("L for Launch") << QList<int>{Qt::Key_L} << 1022;
    QTest::newRow("T for Tray") << QList<int>{Qt::Key_T} << 1023;
    // The arrows skip the separator: the four presses reach the update check, Launch, Tray and On
    // Top, and Return chooses the last.
    QTest::newRow("arrows to On Top") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                                      << 32776;
    QTest::newRow("first item") << QList<int>{Qt::Key_Down, Qt::Key_Return} << 32777;
    // Closing the menu without a choice gives 0, so no item can use 0 as its command.
    QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << 0;
}

void OptionsMenuTest::show_besideTheButton_returnsTheChosenCommand()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, command);
    const CLibraryOptions options("/opt/Folionex/");
    QWidget window;
    window.setGeometry(100, 100, 600, 300);
    QPushButton button(QStringLiteral("Options"), &window);
    // An odd height: the menu rises by half of it, rounded down.
    button.setGeometry(250, 80, 90, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken from the button's real place on screen, since a window manager may move the window.
    // With the window's content at (100, 100) the button is at (350, 180) and the menu is expected
    // at (294, 168).
    const QPoint expected = button.mapToGlobal(QPoint(0, 0)) + QPoint(-56, -12);

    // A QPointer turns null when its widget is deleted, which makes the last check possible
    // without touching a dead menu.
    QPointer<QWidget> shown;
    QPoint shownAt;
    QWidget* owner = nullptr;
    // ShowOptionsMenu() returns only when the menu has closed, so the key presses are queued
    // beforehand and run from the event loop inside that call. Capturing locals by reference works
    // because they outlive it.
    QTimer::singleShot(0, this, [&] {
        shown = QApplication::activePopupWidget();
        if (!shown)
            return;
        // Position and parent are read before the keys are sent, because a key can close the menu.
        shownAt = shown->pos();
        owner = shown->parentWidget();
        for (const int key : keys)
            QTest::keyClick(shown, static_cast<Qt::Key>(key));
    });
    const int chosen = ShowOptionsMenu(options, &button);
    QCOMPARE(chosen, command);
    QCOMPARE(shownAt, expected);
    // The menu's parent is the window that holds the button, not the button itself.
    QCOMPARE(owner, &window);
    QVERIFY2(!shown, "the menu is destroyed once used");
}

QTEST_MAIN(OptionsMenuTest)
#include "OptionsMenuTest.moc"
