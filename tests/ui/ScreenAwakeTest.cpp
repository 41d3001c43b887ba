// Keeping the screen awake while a book scrolls by itself, against a stand-in for the desktop's
// screen-saver service on the private session bus this test runs under (dbus-run-session).
#include "platform/ScreenAwake.h"
#include "tests/support/ScopedConfigHome.h"
#include "tests/support/ReaderBook.h"
#include "platform/MessageBox.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "tests/support/Polling.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <memory>

namespace {
const QString kVolume = QStringLiteral("Volume");
const QString kBook = QStringLiteral("Jane Doe - Long Book.htm");
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");

struct Call {
    QString method;
    quint32 cookie;
    bool operator==(const Call&) const = default;
};

// QCOMPARE finds this overload through the type's namespace and prints, for example, "Inhibit(41)"
// when a comparison fails. The returned string is allocated, and Qt Test frees it.
char* toString(const Call& call)
{
    return QTest::toString(QStringLiteral("%1(%2)").arg(call.method).arg(call.cookie));
}
} // namespace

// Records what it is asked; cookies are handed out in order from 41 on.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // In order of arrival, which the tests rely on to see that each release follows its request.
    QList<Call> m_calls;
    QStringList m_askedBy;

public Q_SLOTS:
    uint Inhibit(const QString& applicationName, const QString& reason)
    {
        // Joined with a slash, so that one string comparison covers both the name and the reason.
        m_askedBy.append(applicationName + QLatin1Char('/') + reason);
        m_calls.append({QStringLiteral("Inhibit"), m_nextCookie});
        // The increment comes after the value is taken, so the recorded cookie and the answer are
        // the same number: 41 for the first call, 42 for the next.
        return m_nextCookie++;
    }
    void UnInhibit(uint cookie) { m_calls.append({QStringLiteral("UnInhibit"), cookie}); }

private:
    // Not set back between tests, so a test reads its cookie from m_calls instead of expecting 41.
    uint m_nextCookie = 41;
};

class ScreenAwakeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void hold_inhibitsOnceAndReleaseGivesTheSameCookieBack();
    void releasedBeforeTheAnswer_givesTheCookieBackWhenItComes();
    void destroyedWhileHeld_givesTheCookieBack();
    void noService_holdsNothingAndComplainsOfNothing();

    void autoScroll_inhibitsWhileItRunsAndReleasesWhenStopped();
    void closingTheReaderWhileItScrolls_releases();
    void anotherWindowActive_releases();

private:
    std::unique_ptr<CHTMLdlg> Open(const std::string& file) const;
    static QList<Call> Inhibited(quint32 cookie) { return {{QStringLiteral("Inhibit"), cookie}}; }
    // The full record of one hold: a request, then the same cookie returned. Comparing with it
    // also fails on a repeated request or release, since the lists must be equal in length.
    static QList<Call> Released(quint32 cookie)
    {
        return {{QStringLiteral("Inhibit"), cookie}, {QStringLiteral("UnInhibit"), cookie}};
    }

    QTemporaryDir m_dir;
    QString m_books;
    ScopedConfigHome m_config;
    FakeScreenSaver m_fake;
    // QDBusConnection has no default constructor, so the member starts with a name that no
    // connection has; initTestCase replaces it with the real one.
    QDBusConnection m_fakeBus{QStringLiteral("none")};
};

void ScreenAwakeTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    // The stand-in has a connection of its own, so that the calls really travel over the bus.
    m_fakeBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver"));
    QVERIFY(m_fakeBus.isConnected());
    // The object is registered before the service name, so whoever finds the name on the bus finds
    // the object behind it as well.
    QVERIFY(m_fakeBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &m_fake,
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(m_fakeBus.registerService(kService));

    m_books = m_dir.filePath(QStringLiteral("Books"));
    QVERIFY(QDir().mkpath(m_books + QLatin1Char('/') + kVolume));
    QFile loading(m_books + QStringLiteral("/Loading.html"));
    QVERIFY(loading.open(QIODevice::WriteOnly));
    loading.write("<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    QFile book(m_books + QLatin1Char('/') + kVolume + QLatin1Char('/') + kBook);
    QVERIFY(book.open(QIODevice::WriteOnly));
    // 400 paragraphs make the book much longer than the window, so that scrolling does not reach
    // the end while a test is still looking.
    QByteArray html = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < 400; ++i)
        html += "<p>The rain went on all night, and the reader went on with it, page after page.</p>";
    book.write(html + "</body></html>");
    // The slash is added only now because the paths above bring their own; Open() hands the folder
    // to the reader with the slash at its end.
    m_books += QLatin1Char('/');
    // These are static settings shared by the readers of this process, so they are set here,
    // before the first one opens.
    CBookOpening::s_nOpenBookMs = 800;
    CBookOpening::s_nLoadWatchdogMs = Scaled(CBookOpening::s_nLoadWatchdogMs);
}

void ScreenAwakeTest::init()
{
    // Each test counts calls from zero, which the size checks depend on.
    m_fake.m_calls.clear();
    m_fake.m_askedBy.clear();
    MessageBox::ClearAsked();
}

void ScreenAwakeTest::cleanupTestCase()
{
    m_fakeBus.unregisterService(kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
}

// Gives a reader that is loaded and in front, or null when the window does not become active or
// the book does not load in time; callers check for null before using it.
std::unique_ptr<CHTMLdlg> ScreenAwakeTest::Open(const std::string& file) const
{
    auto reader = std::make_unique<CHTMLdlg>(nullptr, BookIn(m_books.toStdString(), kVolume.toStdString(), file),
                                             m_books.toStdString());
    reader->show();
    reader->activateWindow();
    if (!QTest::qWaitForWindowActive(reader.get()))
        return nullptr;
    // qWait keeps the event loop running between looks, without which the page could not load.
    QDeadlineTimer deadline(kEngineMs);
    while (!(reader->IsLoaded() && reader->isEnabled()) && !deadline.hasExpired())
        QTest::qWait(5);
    // Asked a second time because loading takes a while and the window may have lost its place in
    // front; a reader that is not active gives up its automatic scrolling.
    if (!reader->IsLoaded() || !QTest::qWaitForWindowActive(reader.get()))
        return nullptr;
    return reader;
}

void ScreenAwakeTest::hold_inhibitsOnceAndReleaseGivesTheSameCookieBack()
{
    // The text passed here is what the service receives as the reason, after the application's
    // name.
    CScreenAwake awake(QStringLiteral("Testing"));
    awake.Hold(true);
    awake.Hold(true);
    // The call crosses the bus and is served by this same event loop, so its arrival has to be
    // waited for. If the second Hold(true) sent a request too, the comparison with Released()
    // below would show it.
    QTRY_COMPARE(m_fake.m_calls.size(), 1);
    QCOMPARE(m_fake.m_askedBy, QStringList(QStringLiteral("Folionex/Testing")));
    QVERIFY(awake.IsHeld());
    const quint32 cookie = m_fake.m_calls[0].cookie;

    awake.Hold(false);
    awake.Hold(false);
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(cookie));
    QVERIFY(!awake.IsHeld());

    // Held again, it asks again and gives the new cookie back.
    awake.Hold(true);
    QTRY_COMPARE(m_fake.m_calls.size(), 3);
    awake.Hold(false);
    QTRY_COMPARE(m_fake.m_calls.size(), 4);
    // mid(2) skips the first request and release. No one else asks in between, so the second
    // request gets the next number: 42 if the first was 41.
    QCOMPARE(m_fake.m_calls.mid(2), Released(cookie + 1));
}

void ScreenAwakeTest::releasedBeforeTheAnswer_givesTheCookieBackWhenItComes()
{
    // No event loop runs between the two Hold calls, so the answer with the cookie cannot have
    // been handled when the release is asked for. The request must still be followed by an
    // UnInhibit once the cookie is known, or the screen saver would stay blocked.
    CScreenAwake awake(QStringLiteral("Testing"));
    awake.Hold(true);
    awake.Hold(false); // the Inhibit call has not been answered yet
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(m_fake.m_calls[0].cookie));

    // Released and held again before the answer: one request, kept.
    m_fake.m_calls.clear();
    // The last wish counts when the answer arrives: on, off, on leaves one Inhibit and no
    // UnInhibit, and the cookie is given back at the later Hold(false).
    awake.Hold(true);
    awake.Hold(false);
    awake.Hold(true);
    QTRY_COMPARE(m_fake.m_calls.size(), 1);
    const quint32 cookie = m_fake.m_calls[0].cookie;
    awake.Hold(false);
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(cookie));
}

void ScreenAwakeTest::destroyedWhileHeld_givesTheCookieBack()
{
    {
        // The inner block ends the object's life while it holds the screen awake, so the release
        // must come from its destruction.
        CScreenAwake awake(QStringLiteral("Testing"));
        awake.Hold(true);
        QTRY_COMPARE(m_fake.m_calls.size(), 1);
    }
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(m_fake.m_calls[0].cookie));

    // Gone before the answer came.
    m_fake.m_calls.clear();
    {
        // Here the object is gone before the loop has run once, so the cookie arrives after its
        // owner and must be returned all the same.
        CScreenAwake awake(QStringLiteral("Testing"));
        awake.Hold(true);
    }
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(m_fake.m_calls[0].cookie));
}

void ScreenAwakeTest::noService_holdsNothingAndComplainsOfNothing()
{
    QVERIFY(m_fakeBus.unregisterService(kService));
    {
        CScreenAwake awake(QStringLiteral("Testing"));
        awake.Hold(true);
        // The error answer has come once a later call on the same bus has been answered.
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
        // Delivers the error answer, if it is still queued, before the release below, which then
        // has no cookie to give back.
        QCoreApplication::processEvents();
        awake.Hold(false);
    }
    QCoreApplication::processEvents();
    // Restored before the last check, because a failing QVERIFY leaves the function and the tests
    // after this one need the service.
    QVERIFY(m_fakeBus.registerService(kService));
    QVERIFY(m_fake.m_calls.isEmpty());
}

void ScreenAwakeTest::autoScroll_inhibitsWhileItRunsAndReleasesWhenStopped()
{
    auto reader = Open(kBook.toStdString());
    QVERIFY(reader);
    // The web view passes its focus to an inner widget that takes the keyboard input, so the keys
    // have to be sent there and not to the view.
    QWidget* engine = reader->Browser()->View()->focusProxy();
    QVERIFY(m_fake.m_calls.isEmpty()); // a reader that only shows the book leaves the screen saver alone

    QTest::keyClick(engine, Qt::Key_A);
    QTRY_COMPARE(m_fake.m_calls.size(), 1);
    const quint32 cookie = m_fake.m_calls[0].cookie;
    QCOMPARE(m_fake.m_calls, Inhibited(cookie));
    QCOMPARE(m_fake.m_askedBy.size(), 1);
    QVERIFY(m_fake.m_askedBy[0].startsWith(QStringLiteral("Folionex/")));

    QTest::keyClick(engine, Qt::Key_5); // a new speed is the same run
    QTest::keyClick(engine, Qt::Key_A);
    // Two calls in total means that key 5 added none: a changed speed neither releases the hold
    // nor asks for a second.
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(cookie));

    // The AutoScroll button takes the same way.
    m_fake.m_calls.clear();
    QTest::mouseClick(reader->Control(CHTMLdlg::IDC_AUTOSCROLL), Qt::LeftButton);
    QTRY_COMPARE(m_fake.m_calls.size(), 1);
    QTest::mouseClick(reader->Control(CHTMLdlg::IDC_AUTOSCROLL), Qt::LeftButton);
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(m_fake.m_calls[0].cookie));
}

void ScreenAwakeTest::closingTheReaderWhileItScrolls_releases()
{
    auto reader = Open(kBook.toStdString());
    QVERIFY(reader);
    QTest::keyClick(reader->Browser()->View()->focusProxy(), Qt::Key_A);
    QTRY_COMPARE(m_fake.m_calls.size(), 1);

    // Set before close(), so that a question asked on closing is answered at once and does not
    // hold up the test.
    MessageBox::SetNextAnswer(QMessageBox::No);
    reader->close();
    QVERIFY(!reader->isVisible());
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(m_fake.m_calls[0].cookie));
    reader.reset();
    // One turn of the event loop lets a second release, sent on destruction, show itself before
    // the count is checked.
    QTest::qWait(0);
    QCOMPARE(m_fake.m_calls.size(), 2); // given back once only
}

void ScreenAwakeTest::anotherWindowActive_releases()
{
    auto reader = Open(kBook.toStdString());
    QVERIFY(reader);
    QTest::keyClick(reader->Browser()->View()->focusProxy(), Qt::Key_A);
    QTRY_COMPARE(m_fake.m_calls.size(), 1);

    // A plain window of the same process is enough to take the activation away from the reader.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_COMPARE(m_fake.m_calls.size(), 2);
    QCOMPARE(m_fake.m_calls, Released(m_fake.m_calls[0].cookie));
    QTRY_VERIFY(!reader->IsAutoScrolling());

    // Back in front, the reader stays still and the screen saver is free.
    reader->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    // Still the first request and its release: coming back to the front does not start the
    // scrolling again, so no third call is expected.
    QCOMPARE(m_fake.m_calls.size(), 2);
    MessageBox::SetNextAnswer(QMessageBox::No);
    reader->close();
    QCOMPARE(m_fake.m_calls.size(), 2);
}

QTEST_MAIN(ScreenAwakeTest)
#include "ScreenAwakeTest.moc"
