/*
 * Drives PersistFramePlacement both ways on real widgets: with its third argument true it is to
 * store a window's placement, with false to apply the stored one. The raw record is read and
 * written beside it through StoredPlacement and Store, so that saving and restoring are each
 * checked against the record and not just against each other. The rows share one current-user
 * registry and are kept apart by RowKey. Where a window must be on screen, the test waits for its
 * exposure first, as frame geometry and maximised state settle only then.
 */
#include "controls/FramePlacement.h"
#include "controls/core/WindowPlacement.h"
#include "registry/ProgramValues.h"
#include "tests/support/ScopedConfigHome.h"
#include "registry/Registry.h"
#include "tests/support/Checked.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <optional>
#include <string>

namespace {

// Every test row works under a key of its own, so that nothing one row stored is seen by the next.
std::string RowKey()
{
    // For the row "hidden" the key ends in hiddenOrMinimisedWindow_isNotSaved\hidden. A test
    // without rows has a null data tag, which must not be joined to a string, so its key ends in
    // the backslash.
    return std::string("Software\\Quorvane\\FolionexTest\\") + QTest::currentTestFunction() + '\\'
           + (QTest::currentDataTag() != nullptr ? QTest::currentDataTag() : "");
}

// Gives nullopt when the value cannot be read. What was read goes to the decoder with its true
// length, so that the decoder judges a record of the wrong size.
std::optional<WindowPlacement> StoredPlacement(const std::string& key)
{
    std::uint8_t buffer[kWindowPlacementSize] = {};
    std::size_t stored = 0;
    if (!RegistryReadValue(CCurrentUserRegistryObject(), key, kFrameSet.name, buffer, sizeof buffer, stored))
        return std::nullopt;
    return DecodeWindowPlacement(buffer, stored);
}

// QVERIFY returns from this helper alone, so the caller wraps the call in FX_CHECKED.
void Store(const std::string& key, const WindowPlacement& wp)
{
    const auto bytes = EncodeWindowPlacement(wp);
    QVERIFY(RegistryWriteBinary(CCurrentUserRegistryObject(), key, kFrameSet.name, bytes.data(), bytes.size()));
}

WindowPlacement PlacementAt(const QRect& frame, std::int32_t showCmd = ShowCommand::kShowNormal)
{
    WindowPlacement wp;
    wp.showCmd = showCmd;
    // The far edges are one past the last pixel: the frame 40, 50, 400 x 300 is recorded as 40,
    // 50, 440, 350, where QRect::right() would give 439.
    wp.normalPosition = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    return wp;
}

} // namespace

class FramePlacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void saveThenRestore_bringsWindowBack_data();
    void saveThenRestore_bringsWindowBack();
    void hiddenOrMinimisedWindow_isNotSaved_data();
    void hiddenOrMinimisedWindow_isNotSaved();
    void badValue_centresWindowOnPrimaryScreen_data();
    void badValue_centresWindowOnPrimaryScreen();
    void nothingStored_keepsWindowWhereItIs();

private:
    ScopedConfigHome m_configHome;
    const QRect m_normal{40, 50, 400, 300};
};

void FramePlacementTest::initTestCase()
{
}

void FramePlacementTest::saveThenRestore_bringsWindowBack_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("forceMaximised");
    QTest::addColumn<int>("showCmd");
    QTest::newRow("normal") << false << false << int(ShowCommand::kShowNormal);
    QTest::newRow("maximised") << true << false << int(ShowCommand::kShowMaximized);
    // Here the window itself is normal; the flag alone must make the record say maximised.
    QTest::newRow("forced maximised") << false << true << int(ShowCommand::kShowMaximized);
}

void FramePlacementTest::saveThenRestore_bringsWindowBack()
{
    QFETCH(bool, maximised);
    QFETCH(bool, forceMaximised);
    QFETCH(int, showCmd);
    const std::string key = RowKey();
    QWidget window;
    window.setGeometry(m_normal);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken before the window is maximised, since the record's normal position must be this frame
    // and not the maximised one.
    const QRect frame = window.frameGeometry();
    if (maximised) {
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
    }

    PersistFramePlacement(&window, key, true, forceMaximised);
    const auto stored = StoredPlacement(key);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->showCmd, showCmd);
    QCOMPARE(stored->normalPosition, PlacementAt(frame).normalPosition);

    // The user moves the window elsewhere; the saved placement brings it back.
    window.showNormal();
    window.setGeometry(200, 150, 300, 250);
    PersistFramePlacement(&window, key, false, false);
    QTRY_COMPARE(window.isMaximized(), showCmd == ShowCommand::kShowMaximized);
    // Leaving the maximised state uncovers the normal geometry, which must have been restored
    // beneath it.
    window.showNormal();
    QTRY_COMPARE(window.geometry(), m_normal);
}

void FramePlacementTest::hiddenOrMinimisedWindow_isNotSaved_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("hidden") << false;
    QTest::newRow("minimised") << true;
}

void FramePlacementTest::hiddenOrMinimisedWindow_isNotSaved()
{
    QFETCH(bool, minimise);
    const std::string key = RowKey();
    // Differs from the window's own 300, 200, 320 x 240, so that an overwritten record would show.
    const WindowPlacement before = PlacementAt(m_normal);
    FX_CHECKED(Store(key, before));

    QWidget window;
    window.setGeometry(300, 200, 320, 240);
    if (minimise) {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    }
    PersistFramePlacement(&window, key, true, false);
    QCOMPARE(StoredPlacement(key), std::optional<WindowPlacement>(before));
}

void FramePlacementTest::badValue_centresWindowOnPrimaryScreen_data()
{
    QTest::addColumn<QByteArray>("value");
    const auto good = EncodeWindowPlacement(PlacementAt(m_normal));
    const QByteArray record(reinterpret_cast<const char*>(good.data()), int(good.size()));
    const auto offScreen = EncodeWindowPlacement(PlacementAt(QRect(-6000, -5000, 400, 300)));
    const auto empty = EncodeWindowPlacement(PlacementAt(QRect(40, 50, 0, 0)));

    QTest::newRow("short") << record.left(43);
    QTest::newRow("long") << record + '\0';
    QTest::newRow("one byte") << QByteArray(1, '\x2c');
    // 0x28 is 40. The other bytes stay those of a good record, which leaves the length field as
    // the one thing wrong.
    QTest::newRow("length field 40") << QByteArray(record).replace(0, 1, "\x28");
    QTest::newRow("empty normal rectangle") << QByteArray(reinterpret_cast<const char*>(empty.data()), int(empty.size()));
    QTest::newRow("off every screen") << QByteArray(reinterpret_cast<const char*>(offScreen.data()), int(offScreen.size()));
}

void FramePlacementTest::badValue_centresWindowOnPrimaryScreen()
{
    QFETCH(QByteArray, value);
    const std::string key = RowKey();
    QVERIFY(RegistryWriteBinary(CCurrentUserRegistryObject(), key, kFrameSet.name, value.constData(), std::size_t(value.size())));

    QWidget window;
    window.setGeometry(10, 20, 360, 280);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PersistFramePlacement(&window, key, false, false);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY((window.frameGeometry().center() - screen.center()).manhattanLength() <= 2);
    // The window keeps its own size; the 400 x 300 of the off-screen record must not be taken.
    QCOMPARE(window.size(), QSize(360, 280));
    QVERIFY(!window.isMaximized());
}

void FramePlacementTest::nothingStored_keepsWindowWhereItIs()
{
    QWidget window;
    window.setGeometry(10, 20, 360, 280);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PersistFramePlacement(&window, RowKey(), false, false);
    // Lets a move that was merely posted take effect before the geometry is compared.
    QCoreApplication::processEvents();
    QCOMPARE(window.geometry(), QRect(10, 20, 360, 280));
}

QTEST_MAIN(FramePlacementTest)
#include "FramePlacementTest.moc"
