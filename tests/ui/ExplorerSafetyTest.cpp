// What a book's page may reach and where its links may lead, on the real engine.

#include "tests/support/Checked.h"
#include "tests/support/DesktopHandler.h"
#include "ExplorerFixture.h"

#include "reader/BookUrlInterceptor.h"
#include "reader/EngineSwitches.h"
#include "reader/Explorer1.h"
#include "reader/PdfBookView.h"

#include "PdfWriter.h"

#include <QDesktopServices>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

// Runs every test on one shared explorer, Books folder and desktop recorder, which initTestCase
// sets up. Tests that show a page navigate to it first, so they do not depend on the page left by
// the test before. What a link hands to the desktop is read from m_desktop, which init empties
// before each row.
class ExplorerSafetyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void interceptorAllows_data();
    void interceptorAllows();
    void clickedLinks_data();
    void clickedLinks();
    void pageLeavesByItself_data();
    void pageLeavesByItself();
    void bookReachesOnlyItsFolder();
    void bookSendsNothingPastTheGuard();
    void linkedBook_opensAndReachesNothingBesideIt_data();
    void linkedBook_opensAndReachesNothingBesideIt();
    void pdfLinks_data();
    void pdfLinks();

private:
    QList<QUrl> CompletedWhile(const std::function<void()>& action, const QString& lastPage);

    // Declared before the explorer, so the folder is still on disk when the explorer is destroyed.
    BooksFolder m_folder;
    // Receives the http, https and mailto addresses that would otherwise go to the user's browser
    // or mail program.
    DesktopHandler m_desktop;
    std::unique_ptr<CExplorer1> m_explorer;
    // Path of a file beside the Books folder that a book must not be able to read; initTestCase
    // sets it before anything uses it.
    QString m_strSecret;
};

void ExplorerSafetyTest::initTestCase()
{
    m_strSecret = m_folder.Outside(QStringLiteral("secret.txt"));
    QFile secret(m_strSecret);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("the user's own file");
    secret.close();
    // By its name this path lies in Books, but its target lies outside, so a check of the name
    // alone would accept it.
    QVERIFY(QFile::link(m_strSecret, m_folder.Book(QStringLiteral("link-to-secret.txt"))));

    // Fixtures refer to the file outside as @OUTSIDE_URL@, because the temporary folder's path is
    // known only at run time.
    const QHash<QString, QString> values{{QStringLiteral("OUTSIDE_URL"), QUrl::fromLocalFile(m_strSecret).toString()}};
    for (const char* fixture : {"links.html", "other.html", "sentinel.html", "script-navigation.html",
                                "meta-refresh.html", "form-submit.html"})
        FX_CHECKED(m_folder.Copy(QString::fromLatin1(fixture), values));

    // QDesktopServices passes these schemes to m_desktop from here on, so a click in a test starts
    // no real program.
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_desktop, "Open");
    // Links on the first page of a PDF, one below the other.
    QList<PdfWriter::Link> links;
    const QList<QByteArray> targets{"", "https://example.org/page", "mailto:reader@example.org", "file:///etc/passwd",
                                    "javascript:alert(1)", "ftp://example.org/"};
    // Link i starts at 40 + 30 * i and is 16 high, so link 3 covers 130 to 146. Only the first has
    // a target page, 3; the others carry -1 and an address. pdfLinks works out its mouse positions
    // from these same numbers, so both places must change together.
    for (int i = 0; i < targets.size(); ++i)
        links.append({0, QRectF(20, 40 + 30 * i, 150, 16), i == 0 ? 3 : -1, targets[i]});
    QFile pdf(m_folder.Book(QStringLiteral("links.pdf")));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    // Pages count from 0, so five pages give the first link its page 3 and leave one more page
    // after it.
    pdf.write(PdfWriter::Write(5, links));
    pdf.close();

    m_explorer = std::make_unique<CExplorer1>(m_folder.Books());
    // The tests send mouse and key events to the view, so it has a fixed size and is really shown.
    m_explorer->resize(800, 600);
    m_explorer->show();
}

void ExplorerSafetyTest::cleanupTestCase()
{
    // The view goes first, so no page is left that could still open a link when the handlers are
    // removed.
    m_explorer.reset();
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void ExplorerSafetyTest::init()
{
    // QtTest calls this before each data row as well, so an address opened in one row is not
    // counted in the next.
    m_desktop.m_opened.clear();
}

void ExplorerSafetyTest::interceptorAllows_data()
{
    QTest::addColumn<QString>("url"); // file URLs are given relative to the temporary folder
    QTest::addColumn<bool>("allowed");

    QTest::newRow("book") << "Books/links.html" << true;
    QTest::newRow("Books folder") << "Books" << true;
    // A file that does not exist is still allowed when its folder is there and lies in Books;
    // compare the row with the missing folder, which expects a refusal.
    QTest::newRow("missing file in Books") << "Books/missing.html" << true;
    QTest::newRow("file outside") << "secret.txt" << false;
    // The text begins with the Books folder, and only resolving the two dots shows that the path
    // leaves it.
    QTest::newRow("climbing out") << "Books/../secret.txt" << false;
    QTest::newRow("link pointing out") << "Books/link-to-secret.txt" << false;
    QTest::newRow("missing folder") << "Books/none/missing.html" << false;
    // Books-other begins with the same letters as Books, so comparing beginnings without the
    // separating slash would take it for the folder itself.
    QTest::newRow("look-alike folder") << "Books-other/x.html" << false;
    QTest::newRow("system file") << "file:///etc/passwd" << false;
    // The host makes this address name another machine, whatever its path looks like.
    QTest::newRow("remote file host") << "file://server/Books/links.html" << false;
    QTest::newRow("http") << "http://127.0.0.1/picture.png" << false;
    QTest::newRow("https") << "https://www.example.org/" << false;
    QTest::newRow("web socket") << "ws://127.0.0.1:9/" << false;
    QTest::newRow("ftp") << "ftp://example.org/file" << false;
    QTest::newRow("qrc") << "qrc:/resources/x.png" << false;
    QTest::newRow("PDF viewer") << "chrome-extension://mhjfbmdgcfjbbpaeojofohoefgiehjai/index.html" << true;
    QTest::newRow("engine resources") << "chrome://resources/css/roboto.css" << true;
    // Data and blob addresses stand for content that the page already holds, so they are allowed
    // although they do not lie in Books.
    QTest::newRow("data") << "data:text/plain,hello" << true;
    QTest::newRow("blob") << "blob:file:///0c8d0a1e-2f51-4f6b-a8f5-3b8e7a0e2b11" << true;
}

void ExplorerSafetyTest::interceptorAllows()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    // A colon marks a complete address. Anything else is a path in the temporary folder:
    // "secret.txt" becomes the file URL of Outside("secret.txt"). A relative row must therefore
    // contain no colon.
    const QUrl target = url.contains(QLatin1Char(':')) ? QUrl(url) : QUrl::fromLocalFile(m_folder.Outside(url));
    CBookUrlInterceptor interceptor(m_folder.Books());
    QCOMPARE(interceptor.Allows(target), allowed);
    // The answer must not depend on whether the folder was given with a slash at its end, so each
    // row is asked twice.
    CBookUrlInterceptor givenWithSlash(m_folder.Books() + QLatin1Char('/'));
    QCOMPARE(givenWithSlash.Allows(target), allowed);
}

// The pages that completed while action ran, up to the one named lastPage.
QList<QUrl> ExplorerSafetyTest::CompletedWhile(const std::function<void()>& action, const QString& lastPage)
{
    QList<QUrl> completed;
    // Connected before the action runs, so that a page completing during the action is not missed.
    // The address is read at that moment, since the view may have moved on later.
    const auto connection = connect(m_explorer.get(), &CExplorer1::DocumentComplete, this,
                                    [&] { completed.append(m_explorer->View()->url()); });
    action();
    const QUrl last = QUrl::fromLocalFile(m_folder.Book(lastPage));
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop running, without which no page could complete. The loop ends when
    // lastPage completes, or after 20 seconds with whatever came until then; the callers check the
    // list, so a time-out shows up as a failure there.
    while (!completed.contains(last) && clock.elapsed() < 20000)
        QTest::qWait(10);
    // The connected function holds a reference to the local list, so it must be gone before this
    // method returns.
    disconnect(connection);
    return completed;
}

void ExplorerSafetyTest::clickedLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened"); // what the desktop was asked to open, if anything
    QTest::addColumn<QString>("nextPage"); // the page the reader shows afterwards

    QTest::newRow("web page") << "web"
                              << "http://www.example.org/"
                              << "sentinel.html";
    QTest::newRow("web page without www") << "noWww"
                                          << "https://example.org/page"
                                          << "sentinel.html";
    QTest::newRow("mail") << "mail"
                          << "mailto:reader@example.org"
                          << "sentinel.html";
    QTest::newRow("web page in a new window") << "newWindow"
                                              << "http://www.example.org/new-window"
                                              << "sentinel.html";
    // An empty address with the sentinel as next page means that the click itself led nowhere:
    // nothing went to the desktop, and only the sentinel click that follows changed the page.
    QTest::newRow("file outside the Books folder") << "outside"
                                                   << ""
                                                   << "sentinel.html";
    QTest::newRow("javascript link") << "script"
                                     << ""
                                     << "sentinel.html";
    QTest::newRow("other scheme") << "ftp"
                                  << ""
                                  << "sentinel.html";
    QTest::newRow("another book") << "inside"
                                  << ""
                                  << "other.html";
    // The address is compared as a whole, so only the subject and the body may reach the mail
    // program.
    QTest::newRow("mail with an attachment") << "mailAttach"
                                             << "mailto:reader@example.org?subject=Hello&body=Dear%20author"
                                             << "sentinel.html";
    QTest::newRow("link made by the book's script during the click") << "scriptMade"
                                                                     << ""
                                                                     << "sentinel.html";
    QTest::newRow("link changed by the book during the click") << "rewritten"
                                                               << ""
                                                               << "sentinel.html";
    // Enter on a focused link is the user's click too.
    QTest::newRow("web page by Enter") << "key:web"
                                       << "http://www.example.org/"
                                       << "sentinel.html";
}

void ExplorerSafetyTest::clickedLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    QFETCH(QString, nextPage);
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("links.html"))));

    // After a link that should leave the reader where it is, the sentinel link shows that
    // the click was handled: the engine serves the clicks in order.
    const QList<QUrl> completed = CompletedWhile([&] {
        // The prefix is four characters long, so "key:web" leaves the id "web". The link gets the
        // focus by script, but Enter comes as a real key event, as from the user.
        if (link.startsWith(QLatin1String("key:"))) {
            RunJs(m_explorer->View()->page(), QStringLiteral("document.getElementById('%1').focus()").arg(link.mid(4)));
            QTest::keyClick(m_explorer->View()->focusProxy(), Qt::Key_Return);
        } else {
            FX_CHECKED(ClickElement(*m_explorer, link));
        }
        // A link to another book replaces the page, and the sentinel link with it, so in that row
        // there is nothing more to click.
        if (nextPage == QLatin1String("sentinel.html"))
            FX_CHECKED(ClickElement(*m_explorer, QStringLiteral("sentinel")));
    },
                                                 nextPage);

    // The list must hold exactly this one page. Had the link outside Books loaded, its file would
    // stand in the list before the sentinel.
    QCOMPARE(completed, QList<QUrl>{QUrl::fromLocalFile(m_folder.Book(nextPage))});
    // Comparing whole lists also catches an address that was opened twice.
    QCOMPARE(m_desktop.m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
}

void ExplorerSafetyTest::pageLeavesByItself_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("tried"); // where the page tried to go
    QTest::addColumn<QString>("lastPage"); // where it ends

    // Written with toString, as the requests are in the test, so that the two can be compared as
    // text.
    const QString secret = QUrl::fromLocalFile(m_strSecret).toString();
    // A script may go to another page in Books, so this row ends on the sentinel. The other two
    // rows try only a web address and must stay where they are.
    QTest::newRow("script") << "script-navigation.html"
                            << QStringList{QStringLiteral("http://www.example.org/script"), secret}
                            << "sentinel.html";
    QTest::newRow("meta refresh") << "meta-refresh.html"
                                  << QStringList{QStringLiteral("http://www.example.org/meta-refresh")}
                                  << "meta-refresh.html";
    QTest::newRow("form submitted by script") << "form-submit.html"
                                              << QStringList{QStringLiteral("http://www.example.org/form?stolen=1")}
                                              << "form-submit.html";
}

void ExplorerSafetyTest::pageLeavesByItself()
{
    QFETCH(QString, page);
    QFETCH(QStringList, tried);
    QFETCH(QString, lastPage);

    // Records each address the view is asked to go to, also those it then refuses. It must exist
    // before the navigation starts, or early attempts would be lost.
    QSignalSpy requests(m_explorer.get(), &CExplorer1::BeforeNavigate2);
    const auto requested = [&] {
        QStringList urls;
        for (const QList<QVariant>& request : requests)
            urls.append(request.at(0).toUrl().toString());
        return urls;
    };
    const QList<QUrl> completed = CompletedWhile([&] { m_explorer->Navigate(m_folder.Book(page)); }, lastPage);
    // A page that ends on itself can complete before it tries to leave. Without this wait the
    // checks below could pass before anything had been tried.
    for (const QString& url : tried)
        QTRY_VERIFY2_WITH_TIMEOUT(requested().contains(url), qPrintable(url), 20000);

    // The list may hold the starting page as well as the last one, so it is searched and not
    // compared as a whole.
    QVERIFY(completed.contains(QUrl::fromLocalFile(m_folder.Book(lastPage))));
    QVERIFY(m_desktop.m_opened.isEmpty());
    for (const QUrl& url : completed)
        QVERIFY2(url.isLocalFile() && url.toLocalFile().startsWith(m_folder.Books()),
                 qPrintable(url.toString()));
    // Asked after all the attempts were seen, so it shows that none of them moved the view.
    QCOMPARE(m_explorer->View()->url(), QUrl::fromLocalFile(m_folder.Book(lastPage)));
}

void ExplorerSafetyTest::bookReachesOnlyItsFolder()
{
    // A listener where the book's remote picture and request would go.
    QTcpServer listener;
    // The system picks a free port here, and the fixtures get its number through @PORT@.
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        ++connections;
        delete listener.nextPendingConnection(); // answer nothing, so the page does not wait
    });

    const QHash<QString, QString> values{
        {QStringLiteral("OUTSIDE_URL"), QUrl::fromLocalFile(m_strSecret).toString()},
        {QStringLiteral("PORT"), QString::number(listener.serverPort())}};
    // These fixtures are copied here and not in initTestCase, because the port is known only once
    // the listener runs.
    for (const char* fixture : {"reach.html", "reach.css", "picture.svg", "inside.txt"})
        FX_CHECKED(m_folder.Copy(QString::fromLatin1(fixture), values));

    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("reach.html"))));
    QWebEnginePage* page = m_explorer->View()->page();
    // An image counts as complete when it has failed as well as when it has loaded, so this wait
    // also ends for a picture that was refused. The script is run again on each try.
    QTRY_VERIFY_WITH_TIMEOUT(RunJs(page, QStringLiteral("window.probes.done === true"
                                                        " && document.getElementById('remote').complete"))
                                 .toBool(),
                             20000);

    // The book's own picture and style sheet show.
    QCOMPARE(RunJs(page, QStringLiteral("document.getElementById('picture').naturalWidth")).toInt(), 37);
    QCOMPARE(RunJs(page, QStringLiteral("getComputedStyle(document.getElementById('styled')).width")).toString(),
             QStringLiteral("123px"));
    // Its script reads files of its own folder and nothing else.
    const QVariantMap probes = RunJs(page, QStringLiteral("window.probes")).toMap();
    QCOMPARE(probes.value(QStringLiteral("fetchInside")).toString(), QStringLiteral("read"));
    QCOMPARE(probes.value(QStringLiteral("xhrInside")).toString(), QStringLiteral("read"));
    QCOMPARE(probes.value(QStringLiteral("fetchOutside")).toString(), QStringLiteral("failed"));
    QCOMPARE(probes.value(QStringLiteral("xhrOutside")).toString(), QStringLiteral("failed"));
    // The probes are compared with the exact word "failed": one that never ran gives an empty text
    // and does not pass.
    QCOMPARE(probes.value(QStringLiteral("fetchThroughLink")).toString(), QStringLiteral("failed"));
    QCOMPARE(probes.value(QStringLiteral("fetchRemote")).toString(), QStringLiteral("failed"));
    // The remote picture was never asked for.
    QCOMPARE(RunJs(page, QStringLiteral("document.getElementById('remote').naturalWidth")).toInt(), 0);
    // A connection is counted only when its signal is delivered, so waiting events are handled
    // before the count is read.
    QCoreApplication::processEvents();
    QCOMPARE(connections, 0);
}

void ExplorerSafetyTest::bookSendsNothingPastTheGuard()
{
    // Listeners where the book's peer connections, beacons, sockets and preconnects would go.
    QUdpSocket udp;
    // Port 0 lets the system choose a free one, which the fixture receives as @UDP@.
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost));
    int datagrams = 0;
    int connections = 0;
    connect(&udp, &QUdpSocket::readyRead, this, [&] {
        // One signal can stand for several datagrams, and it does not come again while some are
        // left unread, so each call empties the queue.
        while (udp.hasPendingDatagrams()) {
            udp.receiveDatagram();
            ++datagrams;
        }
    });
    connect(&tcp, &QTcpServer::newConnection, this, [&] {
        // Several connections can be waiting at one signal. Each is counted and then closed by
        // deleting its socket.
        while (QTcpSocket* socket = tcp.nextPendingConnection()) {
            ++connections;
            delete socket;
        }
    });

    m_folder.Copy(QStringLiteral("network.html"), {{QStringLiteral("UDP"), QString::number(udp.localPort())},
                                                   {QStringLiteral("TCP"), QString::number(tcp.serverPort())}});
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("network.html"))));
    QWebEnginePage* page = m_explorer->View()->page();
    QTRY_VERIFY_WITH_TIMEOUT(RunJs(page, QStringLiteral("window.probes.done === true")).toBool(), 20000);
    QTest::qWait(2000); // for packets still on their way
    const QVariantMap probes = RunJs(page, QStringLiteral("window.probes")).toMap();
    // On a failure the message adds the page's own probe results as JSON, which helps to tell
    // which way out was taken.
    QVERIFY2(datagrams == 0 && connections == 0,
             qPrintable(QStringLiteral("%1 datagrams, %2 connections; the page saw %3")
                            .arg(datagrams)
                            .arg(connections)
                            .arg(QString::fromUtf8(QJsonDocument::fromVariant(probes).toJson(QJsonDocument::Compact)))));
    // Nor did the page learn the machine's addresses, or get a microphone.
    QCOMPARE(probes.value(QStringLiteral("rtc")).toString(), QStringLiteral("candidates: 0"));
    // A missing entry would be an empty text, which does not begin with "failed", so a probe that
    // never ran cannot pass.
    QVERIFY(probes.value(QStringLiteral("media")).toString().startsWith(QLatin1String("failed")));
}

void ExplorerSafetyTest::linkedBook_opensAndReachesNothingBesideIt_data()
{
    QTest::addColumn<bool>("linkedVolume"); // the volume is the link, else the book file is
    QTest::addColumn<int>("pictureWidth"); // of the picture beside the book's real file

    // A linked file brings only itself; a linked volume is the user's folder of books, all of it.
    QTest::newRow("book file linked from elsewhere") << false << 0;
    // 37 is the natural width of picture.svg once it has loaded; an image that was refused reports
    // 0, as in the row above.
    QTest::newRow("book in a linked volume") << true << 37;
}

void ExplorerSafetyTest::linkedBook_opensAndReachesNothingBesideIt()
{
    QFETCH(bool, linkedVolume);
    QFETCH(int, pictureWidth);
    // Each row gets a folder of its own, named after its tag: "book in a linked volume" becomes
    // "book-in-a-linked-volume". Both rows share m_folder, so equal names would collide.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString elsewhere = m_folder.Outside(name);
    QVERIFY(QDir().mkpath(elsewhere));
    // Copy can write only into a Books folder, so the fixtures are filled in inside a second
    // temporary one and then copied to the place outside.
    BooksFolder fixtures;
    fixtures.Copy(QStringLiteral("linked.html"), {{QStringLiteral("BESIDE_URL"), QUrl::fromLocalFile(elsewhere + QStringLiteral("/beside.txt")).toString()}});
    fixtures.Copy(QStringLiteral("picture.svg"));
    QVERIFY(QFile::copy(fixtures.Book(QStringLiteral("linked.html")), elsewhere + QStringLiteral("/linked.html")));
    QVERIFY(QFile::copy(fixtures.Book(QStringLiteral("picture.svg")), elsewhere + QStringLiteral("/picture.svg")));
    QFile beside(elsewhere + QStringLiteral("/beside.txt"));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.write("the user's own file");
    beside.close();

    QString book;
    // For a volume, the entry in Books is a link to the whole folder elsewhere, picture included.
    // For a single file, the entry is a real folder that holds nothing but a link to linked.html,
    // so the picture lies only beside the link's target.
    if (linkedVolume) {
        QVERIFY(QFile::link(elsewhere, m_folder.Book(name)));
        book = m_folder.Book(name + QStringLiteral("/linked.html"));
    } else {
        QVERIFY(QDir().mkpath(m_folder.Book(name)));
        book = m_folder.Book(name + QStringLiteral("/linked.html"));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/linked.html"), book));
    }

    // LoadBook compares addresses, so the view must keep the path through the link and not show
    // the resolved one.
    QVERIFY(LoadBook(*m_explorer, book));
    QWebEnginePage* page = m_explorer->View()->page();
    QTRY_VERIFY_WITH_TIMEOUT(RunJs(page, QStringLiteral("window.probes.done === true"
                                                        " && document.getElementById('picture').complete"))
                                 .toBool(),
                             20000);
    // Makes sure that the book itself is on show; otherwise a width of 0 could also come from a
    // page that never loaded.
    QCOMPARE(RunJs(page, QStringLiteral("document.body.innerText")).toString().left(8), QStringLiteral("A book t"));
    QCOMPARE(RunJs(page, QStringLiteral("document.getElementById('picture').naturalWidth")).toInt(), pictureWidth);
    // beside.txt is asked for by its real address outside Books. It may be read only when its
    // folder is the linked volume.
    QCOMPARE(RunJs(page, QStringLiteral("window.probes.beside")).toString(),
             QLatin1String(linkedVolume ? "read" : "failed"));
}

void ExplorerSafetyTest::pdfLinks_data()
{
    QTest::addColumn<int>("link"); // its place on the first page, from the top
    QTest::addColumn<bool>("letGoThere"); // the button is let go on the link, not beside it
    QTest::addColumn<QString>("opened"); // what the desktop was asked to open, if anything
    QTest::addColumn<int>("page"); // the page at the top afterwards

    // Pages count from 0, so 3 is the fourth page; the other rows expect the view to stay on the
    // first.
    QTest::newRow("a page of the book") << 0 << true << "" << 3;
    QTest::newRow("web page") << 1 << true << "https://example.org/page" << 0;
    QTest::newRow("mail") << 2 << true << "mailto:reader@example.org" << 0;
    QTest::newRow("local file") << 3 << true << "" << 0;
    QTest::newRow("script") << 4 << true << "" << 0;
    QTest::newRow("other scheme") << 5 << true << "" << 0;
    // The same link as in the web page row, so the release beside it is the only reason for
    // nothing to open.
    QTest::newRow("pressed, then let go beside it") << 1 << false << "" << 0;
}

void ExplorerSafetyTest::pdfLinks()
{
    QFETCH(int, link);
    QFETCH(bool, letGoThere);
    QFETCH(QString, opened);
    QFETCH(int, page);
    QSignalSpy completed(m_explorer.get(), &CExplorer1::DocumentComplete);
    m_explorer->Navigate(m_folder.Book(QStringLiteral("links.pdf")));
    QTRY_COMPARE(completed.size(), 1);
    CPdfBookView* pdf = m_explorer->PdfView();
    QVERIFY(pdf);
    // All six are listed, including those that the reader must not open; what happens is decided
    // at the click.
    QCOMPARE(pdf->LinksOnPage(0).size(), 6);

    // The middle of the link, in the view.
    const QRect first = pdf->PageGeometry(0);
    // Turns lengths on the PDF page into pixels of the view, whatever size the page is shown at.
    const double scale = first.height() / PdfWriter::kPageHeight;
    // The middle of a link is 20 + 150 / 2 = 95 across and 40 + 16 / 2 = 48 down, plus 30 for each
    // link above it. Link 1 thus has its middle at 78.
    const QPoint on(first.left() + qRound(95 * scale), first.top() + qRound((48 + 30 * link) * scale));
    // Seven units above the link, in the gap between two links: for link 1 this is 63, below the
    // end of link 0 at 56 and above its own start at 70.
    const QPoint beside(on.x(), first.top() + qRound((40 + 30 * link - 7) * scale));
    QTest::mouseMove(pdf->viewport(), on);
    // The hand is expected over every link, also over one that will open nothing.
    QCOMPARE(pdf->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(pdf->viewport(), Qt::LeftButton, {}, on);
    QTest::mouseRelease(pdf->viewport(), Qt::LeftButton, {}, letGoThere ? on : beside);
    QCOMPARE(m_desktop.m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    // The jump must put the top of the target page at the top of the view. The scroll bar at 0
    // means that the view did not move.
    QCOMPARE(pdf->verticalScrollBar()->value(), page == 0 ? 0 : pdf->PageGeometry(page).top());
    // After the jump to page 3 this point lies over a part of the book without links, in the other
    // rows just above the link; the arrow is right in both cases.
    QTest::mouseMove(pdf->viewport(), beside);
    QCOMPARE(pdf->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// The engine starts with the program's own switches, as in the program.
int main(int argc, char** argv)
{
    // QApplication needs its argument count and list for as long as it lives, so their owner is
    // created first and destroyed last.
    CEngineSwitches engineSwitches(argc, argv);
    QApplication application(engineSwitches.Argc(), engineSwitches.Argv());
    ExplorerSafetyTest test;
    // QtTest reads the arguments as they were given, so switches meant for the engine are not
    // taken for test options.
    return QTest::qExec(&test, argc, argv);
}
#include "ExplorerSafetyTest.moc"
