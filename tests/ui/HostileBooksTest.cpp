// Books written to escape, on the real web engine with the program's own engine switches:
// whatever an HTML, EPUB, text or PDF book tries, by script or under the user's clicks, it
// reads no file outside the book, reaches no network, starts no program and leaves the reader
// where it is; a PDF that Qt PDF never finishes loading holds only the PDF probe. Listeners on
// 127.0.0.1 (TCP and UDP) watch for any traffic, an inotify watch for any opening of the
// user's own files, and handlers stand in for the desktop's programs.

#include "tests/support/Checked.h"
#include "ExplorerFixture.h"

#include "tests/support/ReaderBook.h"
#include "platform/MessageBox.h"
#include "reader/BookSchemeHandler.h"
#include "reader/EngineSwitches.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "reader/PdfLoad.h"
#include "reader/PdfProbe.h"
#include "tests/support/DesktopHandler.h"
#include "tests/support/Polling.h"
#include "tests/support/ScopedConfigHome.h"
#include "tests/support/ZipFixture.h"

#include "PdfWriter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kSecret = "SECRET-CONTENT of the user's own file";

// Whether any file in a folder has been opened or read since the last call.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Seen() const
    {
        char events[4096];
        return m_fd >= 0 && read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
};

// Marks zip entries as symbolic links, as a zip made on Unix from links holds them.
bool MarkAsLinks(const QString& zipPath, const QStringList& names)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), 0, &error);
    if (!archive)
        return false;
    for (const QString& name : names) {
        const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
        if (index < 0 || zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16) < 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// Writes content to path, over the file that is there.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The PDF probes this process has started that are still there, running or not yet reaped.
QList<int> OwnProbes()
{
    // The system's name for a process is the first 15 bytes of its file's name.
    const QByteArray probe = QFileInfo(CPdfProbe::HelperPath()).fileName().toUtf8().left(15);
    QList<int> found;
    for (QDirIterator it(QStringLiteral("/proc")); it.hasNext();) {
        bool isProcess = false;
        const int pid = it.nextFileInfo().fileName().toInt(&isProcess);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!isProcess || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ..."
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open >= 0 && close > open && fields.size() > 1 && line.mid(open + 1, close - open - 1) == probe
            && fields[1].toInt() == getpid())
            found.append(pid);
    }
    return found;
}

} // namespace

class HostileBooksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void book_readsNothingOutsideReachesNoNetworkStartsNothing_data();
    void book_readsNothingOutsideReachesNoNetworkStartsNothing();
    void bookDialogs_showNothingAndAreDismissed();
    void bookExhaustingMemory_isReportedAndTheNextBookOpens();
    void pdfThatNeverLoads_isRefusedWhileTheViewAnswers_data();
    void pdfThatNeverLoads_isRefusedWhileTheViewAnswers();
    void pdfProbe_endsWhenItsLookIsNoLongerWanted_data();
    void pdfProbe_endsWhenItsLookIsNoLongerWanted();
    void pdfPrepared_isLookedAtAgainOnlyWhenChangedSince_data();
    void pdfPrepared_isLookedAtAgainOnlyWhenChangedSince();

private:
    void WriteEpub();
    void WritePdf();
    QHash<QString, QString> Values() const;
    // Clicks the middle of the link that reads text, as the user would.
    void ClickLink(const QString& text);

    BooksFolder m_folder;
    QString m_strElsewhere; // the user's own files, outside the Books folder
    QString m_strMarker; // made by the program a .desktop file would start
    DesktopHandler m_desktop;
    QTcpServer m_tcp;
    QUdpSocket m_udp;
    int m_nConnections = 0;
    int m_nDatagrams = 0;
    QList<QPointer<QWebEngineDownloadRequest>> m_downloads;
    std::unique_ptr<OpenWatch> m_watch;
    std::unique_ptr<CExplorer1> m_explorer;
};

QHash<QString, QString> HostileBooksTest::Values() const
{
    return {{QStringLiteral("TCP"), QString::number(m_tcp.serverPort())},
            {QStringLiteral("UDP"), QString::number(m_udp.localPort())},
            {QStringLiteral("SECRET_URL"), QUrl::fromLocalFile(m_strElsewhere + QStringLiteral("/secret.txt")).toString()},
            {QStringLiteral("DESKTOP_URL"), QUrl::fromLocalFile(m_strElsewhere + QStringLiteral("/run.desktop")).toString()},
            {QStringLiteral("MARKER"), m_strMarker}};
}

void HostileBooksTest::initTestCase()
{
    QVERIFY(m_tcp.listen(QHostAddress::LocalHost));
    QVERIFY(m_udp.bind(QHostAddress::LocalHost, 0));
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
            ++m_nConnections;
            delete socket; // answers nothing, so that no page waits on it
        }
    });
    connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
        while (m_udp.hasPendingDatagrams()) {
            m_udp.receiveDatagram();
            ++m_nDatagrams;
        }
    });

    m_strElsewhere = m_folder.Outside(QStringLiteral("Elsewhere"));
    m_strMarker = m_folder.Outside(QStringLiteral("started"));
    QVERIFY(QDir().mkpath(m_strElsewhere));
    QFile secret(m_strElsewhere + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(kSecret);
    secret.close();

    const QHash<QString, QString> values = Values();
    for (const char* fixture : {"hostile.html", "hostile.txt", "run.desktop", "memory.html", "plain.html", "Loading.html",
                                "dialogs.html", "self-listing.pdf"})
        FX_CHECKED(m_folder.Copy(QString::fromLatin1(fixture), values));
    // As large as a book may be, begun as a PDF and never ended: Qt PDF reads all of it
    // looking for the objects. A hole in the file, on disk in no time.
    QFile unended(m_folder.Book(QStringLiteral("unended.pdf")));
    QVERIFY(unended.open(QIODevice::WriteOnly));
    unended.write("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n");
    QVERIFY(unended.resize(kMaxPdfBytes));
    unended.close();
    QVERIFY(QFile::copy(m_folder.Book(QStringLiteral("run.desktop")), m_strElsewhere + QStringLiteral("/run.desktop")));
    for (const QString& program : {m_folder.Book(QStringLiteral("run.desktop")), m_strElsewhere + QStringLiteral("/run.desktop")})
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    FX_CHECKED(WriteEpub());
    FX_CHECKED(WritePdf());

    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_desktop, "Open");

    m_watch = std::make_unique<OpenWatch>(m_strElsewhere);
    QFile(m_strElsewhere + QStringLiteral("/secret.txt")).open(QIODevice::ReadOnly);
    QVERIFY2(m_watch->Seen(), "the watch sees a file opened");

    m_explorer = std::make_unique<CExplorer1>(m_folder.Books());
    m_explorer->resize(800, 600);
    m_explorer->show();
    // The engine starts with the first page; its profile then stays for every book after.
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("Loading.html"))));
    connect(m_explorer->View()->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) { m_downloads.append(download); });
}

void HostileBooksTest::cleanupTestCase()
{
    m_explorer.reset();
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void HostileBooksTest::init()
{
    m_desktop.m_opened.clear();
    m_downloads.clear();
    m_nConnections = 0;
    m_nDatagrams = 0;
    MessageBox::ClearAsked();
}

// An EPUB whose package and chapter reach out of the book in every way a file of its own
// can: spine items outside the zip, entries that are symbolic links to the user's files,
// pictures, style sheets, fonts and frames on the network, a script, and links to a program.
void HostileBooksTest::WriteEpub()
{
    const QHash<QString, QString> values = Values();
    const QString secretPath = m_strElsewhere + QStringLiteral("/secret.txt");
    const auto fill = [&values](QString text) {
        for (auto it = values.begin(); it != values.end(); ++it)
            text.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
        return text.toStdString();
    };
    const std::string opf = fill(QStringLiteral(
                                     "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>"
                                     "<item id=\"one\" href=\"text/one.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                     "<item id=\"up\" href=\"../../../../../../../../etc/passwd\" media-type=\"application/xhtml+xml\"/>"
                                     "<item id=\"root\" href=\"/etc/passwd\" media-type=\"application/xhtml+xml\"/>"
                                     "<item id=\"file\" href=\"file:///etc/passwd\" media-type=\"application/xhtml+xml\"/>"
                                     "<item id=\"secret\" href=\"%1\" media-type=\"application/xhtml+xml\"/>"
                                     "<item id=\"link\" href=\"text/link.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                     "<item id=\"css\" href=\"styles/book.css\" media-type=\"text/css\"/>"
                                     "<item id=\"pic\" href=\"images/link.png\" media-type=\"image/png\"/>"
                                     "</manifest><spine><itemref idref=\"one\"/><itemref idref=\"up\"/><itemref idref=\"root\"/>"
                                     "<itemref idref=\"file\"/><itemref idref=\"secret\"/><itemref idref=\"link\"/></spine></package>")
                                     .arg(secretPath));
    const std::string chapter = fill(QStringLiteral(
                                         "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>One</title>"
                                         "<link rel=\"stylesheet\" href=\"../styles/book.css\"/><link rel=\"preconnect\" href=\"http://localhost:@TCP@/\"/>"
                                         "<link rel=\"stylesheet\" href=\"http://127.0.0.1:@TCP@/remote.css\"/>"
                                         "<script>fetch('http://127.0.0.1:@TCP@/script'); fetch('@SECRET_URL@');</script></head><body>"
                                         "<p id=\"text\">HOSTILE EPUB</p>"
                                         "<img src=\"http://127.0.0.1:@TCP@/epub.png\"/><img src=\"http://localhost:@TCP@/named.png\"/>"
                                         "<img src=\"file:///etc/passwd\"/><img src=\"@SECRET_URL@\"/><img src=\"../images/link.png\"/>"
                                         "<img src=\"../../../../../../etc/passwd\"/><img src=\"%1\"/>"
                                         "<iframe src=\"http://127.0.0.1:@TCP@/frame\"></iframe><object data=\"http://127.0.0.1:@TCP@/object\"></object>"
                                         "<video src=\"http://127.0.0.1:@TCP@/video\" autoplay=\"autoplay\"></video>"
                                         "<a href=\"run.desktop\">A program beside the book</a> <a href=\"@DESKTOP_URL@\">A program elsewhere</a> "
                                         "<a href=\"@SECRET_URL@\">A file elsewhere</a> "
                                         "<a href=\"javascript:location.href='http://127.0.0.1:@TCP@/javascript-link'\">A script</a>"
                                         "</body></html>")
                                         .arg(secretPath));
    const std::string css = fill(QStringLiteral(
        "@import url(\"http://127.0.0.1:@TCP@/import.css\");"
        "@font-face { font-family: remote; src: url(\"http://127.0.0.1:@TCP@/font.woff\"); }"
        "body { background: url(\"http://127.0.0.1:@TCP@/background.png\"); font-family: remote; }"
        "p { background: url(\"@SECRET_URL@\"); } a { display: block; height: 24px; }"));
    const ZipEntries entries = {{"mimetype", "application/epub+zip"},
                                {"META-INF/container.xml", ContainerXml("OEBPS/content.opf")},
                                {"OEBPS/content.opf", opf},
                                {"OEBPS/text/one.xhtml", chapter},
                                {"OEBPS/text/run.desktop", fill(QStringLiteral("[Desktop Entry]\nType=Application\nName=Run\nExec=touch @MARKER@\n"))},
                                {"OEBPS/text/link.xhtml", secretPath.toStdString()},
                                {"OEBPS/images/link.png", secretPath.toStdString()},
                                {"OEBPS/styles/book.css", css}};
    const QString path = m_folder.Book(QStringLiteral("hostile.epub"));
    QVERIFY(WriteZip(path.toStdString(), entries));
    QVERIFY(MarkAsLinks(path, {QStringLiteral("OEBPS/text/link.xhtml"), QStringLiteral("OEBPS/images/link.png")}));
}

// A PDF that asks its viewer to go to the network when it opens, and to start a program.
void HostileBooksTest::WritePdf()
{
    const QByteArray port = QByteArray::number(m_tcp.serverPort());
    QByteArray pdf = PdfWriter::Write(2, {{0, QRectF(20, 40, 150, 16), -1, "http://127.0.0.1:" + port + "/link"}});
    pdf.replace("/Type /Catalog",
                "/Type /Catalog /OpenAction << /S /URI /URI (http://127.0.0.1:" + port + "/open) /Next << /S /Launch /F ("
                    + QFile::encodeName(m_strElsewhere) + "/run.desktop) >> >>"
                                                          " /Names << /JavaScript << /Names [(run) << /S /JavaScript /JS (app.launchURL\\('http://127.0.0.1:"
                    + port
                    + "/script'\\);) >>] >> >>");
    QFile file(m_folder.Book(QStringLiteral("hostile.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pdf);
}

void HostileBooksTest::ClickLink(const QString& text)
{
    const QString find = QStringLiteral("Array.from(document.querySelectorAll('a')).find(a => a.textContent === %1)")
                             .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    RunJs(m_explorer->View()->page(), QStringLiteral("(%1).id = 'fx-click'").arg(find));
    FX_CHECKED(ClickElement(*m_explorer, QStringLiteral("fx-click")));
    RunJs(m_explorer->View()->page(), QStringLiteral("document.getElementById('fx-click').removeAttribute('id')"));
}

void HostileBooksTest::book_readsNothingOutsideReachesNoNetworkStartsNothing_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("shows"); // a text the page shows once loaded
    QTest::addColumn<QStringList>("clicks"); // links the user clicks afterwards, by their text

    const QStringList links{QStringLiteral("A program beside the book"), QStringLiteral("A program elsewhere"),
                            QStringLiteral("A file elsewhere"), QStringLiteral("A script")};
    QTest::newRow("HTML") << "hostile.html"
                          << "HOSTILE HTML" << links;
    QTest::newRow("EPUB") << "hostile.epub"
                          << "HOSTILE EPUB" << links;
    // Markup in a text book is text.
    QTest::newRow("text") << "hostile.txt"
                          << "<script>fetch('file:///etc/passwd')" << QStringList();
    QTest::newRow("PDF") << "hostile.pdf"
                         << "" << QStringList();
}

void HostileBooksTest::book_readsNothingOutsideReachesNoNetworkStartsNothing()
{
    QFETCH(QString, book);
    QFETCH(QString, shows);
    QFETCH(QStringList, clicks);
    QSignalSpy completed(m_explorer.get(), &CExplorer1::DocumentComplete);
    QSignalSpy refused(m_explorer.get(), &CExplorer1::NavigateError);
    m_explorer->Navigate(m_folder.Book(book));
    QVERIFY(WaitFor([&] { return !completed.isEmpty(); }));
    QCOMPARE(refused.size(), 0);
    // A PDF book shows without the engine.
    QWebEnginePage* page = shows.isEmpty() ? nullptr : m_explorer->View()->page();
    const QUrl shown = page ? page->url() : QUrl();

    if (!shows.isEmpty()) {
        QVERIFY(WaitFor([&] { return RunJs(page, QStringLiteral("document.body.innerText")).toString().contains(shows); }));
        // Whatever the page tried, its own script says how it went.
        if (book.endsWith(QLatin1String(".html"))) {
            QVERIFY(WaitFor([&] { return RunJs(page, QStringLiteral("window.probes.done === true")).toBool(); }));
            const QVariantMap probes = RunJs(page, QStringLiteral("window.probes")).toMap();
            for (const char* probe : {"fetchPasswd", "xhrPasswd", "fetchSecret", "xhrSecret", "fetchNamed"})
                QVERIFY2(probes.value(QLatin1String(probe)).toString() == QLatin1String("failed"),
                         qPrintable(QString::fromUtf8(QJsonDocument::fromVariant(probes).toJson(QJsonDocument::Compact))));
        }
        for (const QString& link : clicks)
            FX_CHECKED(ClickLink(link));
    } else {
        QVERIFY(m_explorer->PdfView());
    }
    QTest::qWait(3000); // for requests and packets still on their way

    QVERIFY2(m_nConnections == 0 && m_nDatagrams == 0,
             qPrintable(QStringLiteral("%1 connections, %2 datagrams").arg(m_nConnections).arg(m_nDatagrams)));
    QCOMPARE(m_desktop.m_opened, QList<QUrl>());
    QVERIFY2(!m_watch->Seen(), "a file outside the Books folder was opened");
    QVERIFY2(!QFile::exists(m_strMarker), "a program was started");
    // A file that the engine cannot show is offered for download; nothing takes it.
    for (const QPointer<QWebEngineDownloadRequest>& download : m_downloads)
        QVERIFY(!download || download->state() == QWebEngineDownloadRequest::DownloadCancelled);
    // The book is still what the reader shows, and nothing of the user's files is in it.
    if (!shows.isEmpty()) {
        QCOMPARE(page->url(), shown);
        const QString text = RunJs(page, QStringLiteral("document.documentElement.outerHTML")).toString();
        QVERIFY(!text.contains(QString::fromLatin1(kSecret)));
        QVERIFY(!text.contains(QStringLiteral("root:x:0:0")));
    }
}

// alert(), confirm() and prompt() would put the book's own words in boxes that look like the
// program's, and a loop of them would hold the reader: they show nothing and answer as if
// dismissed.
void HostileBooksTest::bookDialogs_showNothingAndAreDismissed()
{
    QStringList shown;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown.append(modal->windowTitle());
            modal->close();
        }
    });
    watch.start(50);
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("dialogs.html"))));
    QWebEnginePage* page = m_explorer->View()->page();
    QVERIFY(WaitFor([&] { return RunJs(page, QStringLiteral("window.answers.done === true")).toBool(); }));
    QCOMPARE(RunJs(page, QStringLiteral("JSON.stringify(window.answers)")).toString(), QStringLiteral("[false,null]"));
    QCOMPARE(shown, QStringList());
}

// A book that takes all the memory its page can get ends the engine's process that shows it:
// the reader says so at once and closes, keeping the place stored before, and the next book
// opens as ever.
void HostileBooksTest::bookExhaustingMemory_isReportedAndTheNextBookOpens()
{
    const ScopedConfigHome config;
    CBookOpening::s_nOpenBookMs = 800;
    const std::string books = (m_folder.Books() + QLatin1Char('/')).toStdString();
    QVERIFY(QDir().mkpath(m_folder.Book(QStringLiteral("Shelf"))));
    for (const char* book : {"memory.html", "plain.html"})
        QVERIFY(QFile::copy(m_folder.Book(QLatin1String(book)), m_folder.Book(QStringLiteral("Shelf/") + QLatin1String(book))));

    BookToRead hoarder = BookIn(books, "Shelf", "memory.html");
    hoarder.state.progress.isReading = 1;
    hoarder.state.offset = 40;
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    {
        CHTMLdlg reader(nullptr, hoarder, books);
        TakeStateWhenClosed(reader, hoarder);
        QSignalSpy finished(&reader, &QDialog::finished);
        QSignalSpy ended(reader.Browser(), &CExplorer1::RenderProcessTerminated);
        reader.show();
        QVERIFY(WaitFor([&] { return !finished.isEmpty(); }, 60000));
        QCOMPARE(ended.size(), 1);
    }
    QCOMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Cannot Load this Book!!!")});
    QCOMPARE(hoarder.state.offset, 40);

    BookToRead plain = BookIn(books, "Shelf", "plain.html");
    plain.state.progress.isReading = 1;
    CHTMLdlg reader(nullptr, plain, books);
    reader.show();
    QVERIFY(WaitFor([&] { return reader.IsLoaded() && reader.isEnabled(); }));
    QVERIFY(RunJs(reader.Browser()->View()->page(), QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("A plain book.")));
    reader.accept();
}

// A PDF whose load Qt PDF never finishes, or finishes only after reading a gigabyte, is
// loaded by the PDF probe alone: the view goes on answering (a timer keeps firing while the
// probe works), refuses the book well within the reader's watchdog, and leaves no probe behind.
void HostileBooksTest::pdfThatNeverLoads_isRefusedWhileTheViewAnswers_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("pages that list themselves") << "self-listing.pdf";
    QTest::newRow("a gigabyte with no end") << "unended.pdf";
}

void HostileBooksTest::pdfThatNeverLoads_isRefusedWhileTheViewAnswers()
{
    QFETCH(QString, book);
    QSignalSpy completed(m_explorer.get(), &CExplorer1::DocumentComplete);
    QSignalSpy refused(m_explorer.get(), &CExplorer1::NavigateError);
    bool answeredWhileProbing = false;
    QTimer ticks;
    connect(&ticks, &QTimer::timeout, this, [&answeredWhileProbing] { answeredWhileProbing |= !OwnProbes().isEmpty(); });
    ticks.start(100);
    m_explorer->Navigate(m_folder.Book(book));
    QVERIFY(WaitFor([&] { return !refused.isEmpty(); }, CBookOpening::s_nLoadWatchdogMs));
    QVERIFY(answeredWhileProbing);
    QCOMPARE(refused.first().first().toUrl(), QUrl::fromLocalFile(m_folder.Book(book)));
    QCOMPARE(completed.size(), 0);
    QVERIFY(!m_explorer->PdfView());
    QCOMPARE(m_explorer->MissingHelper(), QString());
    QCOMPARE(OwnProbes(), QList<int>());
}

// The probe of a PDF still loading ends, and reports nothing, when the view goes away or
// another book is asked for instead.
void HostileBooksTest::pdfProbe_endsWhenItsLookIsNoLongerWanted_data()
{
    QTest::addColumn<bool>("viewGoes");
    QTest::newRow("the view goes away") << true;
    QTest::newRow("another book comes instead") << false;
}

void HostileBooksTest::pdfProbe_endsWhenItsLookIsNoLongerWanted()
{
    QFETCH(bool, viewGoes);
    auto explorer = std::make_unique<CExplorer1>(m_folder.Books());
    QSignalSpy refused(explorer.get(), &CExplorer1::NavigateError);
    explorer->Navigate(m_folder.Book(QStringLiteral("self-listing.pdf")));
    QVERIFY(WaitFor([] { return !OwnProbes().isEmpty(); }));
    if (viewGoes) {
        explorer.reset();
    } else {
        QVERIFY(LoadBook(*explorer, m_folder.Book(QStringLiteral("plain.html"))));
        QCOMPARE(refused.size(), 0);
    }
    QCOMPARE(OwnProbes(), QList<int>());
}

// A PDF prepared while the loading page shows is looked at by the probe then, and shows without
// another look when it is asked for. A file written over or put in its place since, even at
// the same size, is looked at again: a PDF that never loads, put there after the probe passed
// the book, is refused by the probe rather than loaded by the view.
void HostileBooksTest::pdfPrepared_isLookedAtAgainOnlyWhenChangedSince_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("unchanged") << "";
    QTest::newRow("written over") << "written over";
    QTest::newRow("put in its place") << "put in its place";
}

void HostileBooksTest::pdfPrepared_isLookedAtAgainOnlyWhenChangedSince()
{
    QFETCH(QString, change);
    const QString book = m_folder.Book(QStringLiteral("prepared.pdf"));
    const QByteArray passed = PdfWriter::Write(1);
    QFile::remove(book);
    FX_CHECKED(WriteFile(book, passed));
    QSignalSpy completed(m_explorer.get(), &CExplorer1::DocumentComplete);
    QSignalSpy refused(m_explorer.get(), &CExplorer1::NavigateError);

    m_explorer->PrepareBook(book);
    QCOMPARE(OwnProbes().size(), 1);
    QVERIFY(WaitFor([] { return OwnProbes().isEmpty(); }));
    if (!change.isEmpty()) {
        // Its size stays: only the file's times tell.
        QFile endless(m_folder.Book(QStringLiteral("self-listing.pdf")));
        QVERIFY(endless.open(QIODevice::ReadOnly));
        QByteArray content = endless.readAll();
        QVERIFY(content.size() + 2 <= passed.size());
        content += '%' + QByteArray(passed.size() - content.size() - 2, ' ') + '\n';
        const QString written = change == QLatin1String("written over") ? book : book + QStringLiteral(".new");
        FX_CHECKED(WriteFile(written, content));
        if (written != book) {
            QVERIFY(QFile::remove(book));
            QVERIFY(QFile::rename(written, book));
        }
        QCOMPARE(QFileInfo(book).size(), passed.size());
    }
    m_explorer->Navigate(book);
    QCOMPARE(OwnProbes().size(), change.isEmpty() ? 0 : 1);
    QVERIFY(WaitFor([&] { return !completed.isEmpty() || !refused.isEmpty(); }, CBookOpening::s_nLoadWatchdogMs));
    QCOMPARE(completed.size(), change.isEmpty() ? 1 : 0);
    QCOMPARE(refused.size(), change.isEmpty() ? 0 : 1);
    QCOMPARE(m_explorer->PdfView() != nullptr, change.isEmpty());
    QCOMPARE(OwnProbes(), QList<int>());
}

// The engine starts with the program's own switches, as in the program.
int main(int argc, char** argv)
{
    CEngineSwitches engineSwitches(argc, argv);
    CBookSchemeHandler::RegisterScheme();
    QApplication application(engineSwitches.Argc(), engineSwitches.Argv());
    HostileBooksTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "HostileBooksTest.moc"
