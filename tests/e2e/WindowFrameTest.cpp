/*
 * Checks the window frames the program works out against those the X server reports. The helpers
 * ask xwininfo and xprop about a window id, so the expected values do not come from Qt or from the
 * code being tested. The tests build on that in steps: first the margins around a window, then
 * storing and restoring a frame through the registry, and finally the reader dialog carrying its
 * frame from one opening to the next. Framing is done by another process, so the tests wait for it
 * before they compare.
 */
#include "controls/FramePlacement.h"
#include "tests/support/StoredPlacement.h"
#include "controls/core/WindowPlacement.h"
#include "tests/support/ReaderBook.h"
#include "platform/WindowFrame.h"
#include "reader/HTMLdlg.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "tests/e2e/DesktopTools.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace DesktopTools;

namespace {

// Turns xwininfo's lines into a map by cutting each at its first colon, so "Width: 400" becomes
// "Width" with "400", and a value holding colons itself stays whole. A line without a colon
// becomes a key with an empty value, and a repeated key keeps its last value.
QMap<QString, QString> WindowInfo(const QString& id, const QStringList& options = {})
{
    QMap<QString, QString> fields;
    const QString info = Run(QStringLiteral("xwininfo"), options + QStringList{QStringLiteral("-id"), id});
    for (const QString& line : info.split(QLatin1Char('\n')))
        fields[line.section(QLatin1Char(':'), 0, 0).trimmed()] = line.section(QLatin1Char(':'), 1).trimmed();
    return fields;
}

// The window's rectangle on the screen as the X server has it, its border included.
QRect OuterGeometry(const QString& id)
{
    // toInt() makes 0 of a missing field, so an id that xwininfo cannot answer for gives an empty
    // rectangle at 0, 0 and no error.
    const QMap<QString, QString> fields = WindowInfo(id);
    const int border = fields.value(QStringLiteral("Border width")).toInt();
    return {fields.value(QStringLiteral("Absolute upper-left X")).toInt() - border,
            fields.value(QStringLiteral("Absolute upper-left Y")).toInt() - border,
            fields.value(QStringLiteral("Width")).toInt() + 2 * border,
            fields.value(QStringLiteral("Height")).toInt() + 2 * border};
}

// The frame openbox put around the window: the window it reparented the client into.
QRect XFrame(const QWidget& window)
{
    // The value is the parent's id followed by its name, so only the first word is kept.
    const QString parent = WindowInfo(QString::number(window.winId()), {QStringLiteral("-tree")})
                               .value(QStringLiteral("Parent window id"))
                               .section(QLatin1Char(' '), 0, 0);
    return OuterGeometry(parent);
}

// Openbox has framed the window: put it into a frame window of its own and published the frame
// on it (the property may outlive a frame taken down on hiding).
bool IsFramed(const QWidget& window)
{
    const QMap<QString, QString> tree = WindowInfo(QString::number(window.winId()), {QStringLiteral("-tree")});
    const auto id = [&tree](const QString& name) { return tree.value(name).section(QLatin1Char(' '), 0, 0); };
    // A window whose parent is still the root has not been framed yet. xprop prints an equals sign
    // only when the property has a value, as in "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5". Both
    // conditions are needed, since a property left from an earlier frame would pass the second
    // alone.
    return id(QStringLiteral("Parent window id")) != id(QStringLiteral("Root window id"))
           && Run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                            QStringLiteral("_NET_FRAME_EXTENTS")})
                  .contains(QLatin1Char('='));
}

} // namespace

class WindowFrameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void statedMargins_areTheFrameAroundTheWindow_data();
    void statedMargins_areTheFrameAroundTheWindow();
    void framePlacement_storesAndRestoresTheFrame();
    void reader_storesItsFrameAndReopensInIt();

private:
    QTemporaryDir m_configHome;
};

void WindowFrameTest::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
}

void WindowFrameTest::statedMargins_areTheFrameAroundTheWindow_data()
{
    QTest::addColumn<Qt::WindowFlags>("flags");
    QTest::newRow("dialog") << Qt::WindowFlags(Qt::Dialog);
    QTest::newRow("window") << Qt::WindowFlags(Qt::Window);
    QTest::newRow("tool window") << Qt::WindowFlags(Qt::Tool);
    // This row goes through the same checks: the window must still be put into a frame window, and
    // its margins must be stated.
    QTest::newRow("frameless") << (Qt::Window | Qt::FramelessWindowHint);
}

void WindowFrameTest::statedMargins_areTheFrameAroundTheWindow()
{
    QFETCH(Qt::WindowFlags, flags);
    QWidget window(nullptr, flags);
    QVERIFY(!StatedFrameMargins(window)); // no platform window yet
    window.setGeometry(200, 150, 400, 300);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(IsFramed(window), kDesktopWaitMs);

    const std::optional<QMargins> margins = StatedFrameMargins(window);
    QVERIFY2(margins.has_value(), Describe(window));
    const QRect client = OuterGeometry(QString::number(window.winId()));
    // With margins of 1 left, 20 top, 1 right and 5 bottom, for example, a 400 x 300 client at
    // 200, 150 must have a 402 x 325 frame at 199, 130.
    QCOMPARE(client.marginsAdded(*margins), XFrame(window));
    // Once margins are stated, FrameMargins must return those very values.
    QCOMPARE(FrameMargins(window), *margins);
    QCOMPARE(FrameGeometry(window), XFrame(window));
}

void WindowFrameTest::framePlacement_storesAndRestoresTheFrame()
{
    QDialog window;
    window.resize(420, 320);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(IsFramed(window), kDesktopWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.windowHandle()->isExposed(), kDesktopWaitMs);

    // Stored: the frame on the screen.
    PersistFramePlacement(&window, kProgramKey, true, false);
    std::optional<WindowPlacement> stored = StoredPlacement();
    QVERIFY(stored.has_value());
    QCOMPARE(FrameOf(*stored), XFrame(window));

    // Restored: the frame where it was stored.
    const QRect elsewhere(QPoint(300, 240), FrameOf(*stored).size());
    // QRect::right() is the last pixel inside, while the placement holds the edge one past it.
    // With left 300 and width 422, right() is 721 and 722 is stored. Without the + 1 the frame
    // would come back one pixel smaller each way.
    stored->normalPosition = {elsewhere.left(), elsewhere.top(), elsewhere.right() + 1, elsewhere.bottom() + 1};
    const auto bytes = EncodeWindowPlacement(*stored);
    // Goes to the key and value name that the next call reads its placement from.
    QVERIFY(RegistryWriteBinary(CCurrentUserRegistryObject(), kProgramKey, kFrameSet.name, bytes.data(), bytes.size()));
    // The third argument sets the direction: false applies the stored placement, true, as in the
    // first call, stores the current one.
    PersistFramePlacement(&window, kProgramKey, false, false);
    QTRY_COMPARE_WITH_TIMEOUT(XFrame(window), elsewhere, kDesktopWaitMs);

    // Hidden into the tray and shown again, the window is framed anew each time: what is
    // stored is the new frame, never the client area.
    for (int round = 0; round < 5; ++round) {
        window.hide();
        // Without this wait, the checks after showing could pass on the mapping and frame of the
        // round before.
        QTRY_VERIFY_WITH_TIMEOUT(!IsMapped(window), kDesktopWaitMs);
        ShowInPlace(&window);
        QTRY_VERIFY_WITH_TIMEOUT(IsMapped(window) && IsFramed(window), kDesktopWaitMs);
        PersistFramePlacement(&window, kProgramKey, true, false);
        stored = StoredPlacement();
        QVERIFY(stored.has_value());
        QCOMPARE(FrameOf(*stored), XFrame(window));
    }
}

// Opens a book, moves the reader, closes it through its button and opens it again. The frame
// travels in opened: the closing reader leaves its state there and the second reader is built from
// it.
void WindowFrameTest::reader_storesItsFrameAndReopensInIt()
{
    const QString volume = QStringLiteral("Jane Doe");
    const QString book = QStringLiteral("Jane Doe - Short Book.htm");
    // The slash at the end matters, because the paths below are made by plain joining, as in books
    // + volume.
    const QString books = m_configHome.filePath(QStringLiteral("Books/"));
    QVERIFY(QDir().mkpath(books + volume));
    for (const auto& [name, text] : {std::pair{QStringLiteral("Loading.html"), "<p>Loading...</p>"},
                                     std::pair{volume + QLatin1Char('/') + book, "<p>A book.</p>"}}) {
        QFile file(books + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    BookToRead opened = BookIn(books.toStdString(), volume.toStdString(), book.toStdString());
    opened.state.progress.isReading = 1; // Mark && Exit asks nothing
    QRect frame;
    {
        // The first reader has a block of its own so that it is gone before the second opens;
        // opened and frame live outside it to carry the result over.
        CHTMLdlg reader(nullptr, opened, books.toStdString());
        TakeStateWhenClosed(reader, opened);
        reader.show();
        QTRY_VERIFY_WITH_TIMEOUT(reader.IsLoaded() && reader.isEnabled() && IsFramed(reader), kDesktopWaitMs);
        // Moves the reader away from where it opened, so that reopening at the same first position
        // cannot pass for a restored frame.
        reader.setGeometry(QRect(reader.pos() + QPoint(37, 29), reader.size()));
        // Waits until the program and the X server agree on the frame after the move; only then is
        // it taken as the reference.
        QTRY_VERIFY_WITH_TIMEOUT(FrameGeometry(reader) == XFrame(reader), kDesktopWaitMs);
        frame = XFrame(reader);
        QTest::mouseClick(reader.Control(CHTMLdlg::IDOK), Qt::LeftButton);
    }
    const Rect& stored = opened.state.window;
    // The stored right and bottom are one past the last pixel, so the plain difference is the
    // size: 300 to 722 is 422 wide.
    QCOMPARE(QRect(stored.left, stored.top, stored.right - stored.left, stored.bottom - stored.top), frame);

    CHTMLdlg reader(nullptr, opened, books.toStdString());
    reader.show();
    QTRY_VERIFY_WITH_TIMEOUT(IsFramed(reader) && XFrame(reader) == frame, kDesktopWaitMs);
}

QTEST_MAIN(WindowFrameTest)
#include "WindowFrameTest.moc"
