// Opening an EPUB book, and a Kindle book, through the book view (read, one document generated
// and served through the book scheme) against a bare engine view loading the same book
// already unpacked as one HTML file: the time from asking for the book (the loading page
// already shown) to the book complete and scrolled to a stored offset, and the memory of all
// processes then. Each measurement runs in a fresh child process, the kinds taking turns.
//
// And the memory of all processes once a real manual, made by pandoc from a Debian package's
// HTML manual as an EPUB of many chapters, has been paged through to its end in the book view:
// every part of it shown once.

#include "formats/ServedBook.h"
#include "reader/BookSchemeHandler.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "tests/support/ZipFixture.h"

#include "BenchReport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>
#include <functional>
#include <vector>

using namespace BenchSupport;

namespace {

constexpr int kRounds = 5;
constexpr int kChapters = 30;
constexpr std::size_t kBookBytes = 2 * 1024 * 1024;
constexpr int kStoredOffset = 60000;
// Tellings of the Kindle fixture's story that make about 2 MB of text.
constexpr int kKindleChapters = 3200;
constexpr char kStyle[] = "body { font: 16px serif; margin: 8px } p { margin: 0 0 1em } h2 { text-align: center }";

// The chapters' bodies, about 2 MB in all.
std::vector<std::string> ChapterBodies()
{
    std::vector<std::string> bodies(kChapters);
    int paragraph = 0;
    for (int c = 0; c < kChapters; ++c) {
        std::string& body = bodies[static_cast<std::size_t>(c)];
        body = "<h2>Chapter " + std::to_string(c + 1) + "</h2>\n";
        while (body.size() < kBookBytes / kChapters) {
            body += "<p>Paragraph " + std::to_string(paragraph++)
                    + ": the evening was long and the reader was patient; page after page went by, and the"
                      " story, which had begun in a small town by the sea, wandered through the seasons"
                      " and the years of its people without ever quite letting them go.</p>\n";
        }
    }
    return bodies;
}

ZipEntries Epub(const std::vector<std::string>& bodies)
{
    std::string manifest, spine;
    ZipEntries entries = {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", ContainerXml("OEBPS/content.opf")}, {"OEBPS/book.css", kStyle}};
    for (std::size_t c = 0; c < bodies.size(); ++c) {
        std::string id(1, 'c');
        id += std::to_string(c);
        manifest += "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
        entries.push_back({"OEBPS/" + id + ".xhtml", Chapter("Chapter", "<link rel=\"stylesheet\" href=\"book.css\"/>", bodies[c])});
    }
    entries.push_back({"OEBPS/content.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>"
                                                + manifest + "<item id=\"css\" href=\"book.css\" media-type=\"text/css\"/></manifest><spine>"
                                                + spine + "</spine></package>"});
    return entries;
}

QByteArray UnpackedHtml(const std::vector<std::string>& bodies)
{
    QByteArray html = QByteArray("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Book</title><style>") + kStyle
                      + "</style></head><body>\n";
    for (const std::string& body : bodies)
        html += "<section>" + QByteArray::fromStdString(body) + "</section>\n";
    return html + "</body></html>\n";
}

// A real manual of many chapters, as books made by a common tool are (scripts/install-deps
// brings pandoc and the manual).
const char kManualSource[] = "/usr/share/doc/nettle-dev/nettle.html";
const QString kManual = QStringLiteral("Author - A Manual.epub");
// What the whole process tree may take with the manual shown, every part of it once.
constexpr double kManualGoalMb = 350;

// Pages through the whole manual in the book view, a view's height at a time, each part drawn
// before the next. Prints "<ms> <kB>": the time that took and the memory after.
int RunManual(const QString& books)
{
    CExplorer1 explorer(books);
    bool complete = false;
    QObject::connect(&explorer, &CExplorer1::DocumentComplete, [&] { complete = true; });
    explorer.resize(900, 700);
    explorer.show();
    explorer.Navigate(books + QStringLiteral("/Loading.html"));
    if (!WaitFor([&] { return complete; }))
        return 1;
    complete = false;
    explorer.Navigate(books + QStringLiteral("/Volume/") + kManual);
    if (!WaitFor([&] { return complete; }))
        return 1;
    QElapsedTimer clock;
    clock.start();
    while (explorer.ScrollTop() < explorer.MaxScrollTop()) {
        explorer.ScrollBy(explorer.height());
        Pump(40);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

// A scheme handler that does nothing but answer every request with one HTML file's bytes from
// memory: the least any book served through a scheme of its own costs the engine, beside the
// same file read by the engine itself.
constexpr char kUnpackedScheme[] = "bench-unpacked";

class CUnpackedScheme : public QWebEngineUrlSchemeHandler {
public:
    explicit CUnpackedScheme(QByteArray html)
        : m_html(std::move(html))
    {
    }
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        auto* body = new QBuffer(job);
        body->setData(m_html);
        body->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), body);
    }

private:
    QByteArray m_html;
};

// The book file of each kind in the volume: a book through the book view, or its text unpacked
// for the bare engine view.
QString BookOf(const QString& kind)
{
    if (kind == QLatin1String("epub"))
        return QStringLiteral("Author - A Book.epub");
    if (kind == QLatin1String("mobi"))
        return QStringLiteral("Author - A Kindle Book.mobi");
    return kind == QLatin1String("bare") || kind == QLatin1String("bare-scheme") ? QStringLiteral("A Book.html")
                                                                                 : QStringLiteral("A Kindle Book.html");
}

// One opening in this process: "epub" or "mobi" through the book view, or "bare", "bare-scheme"
// (the EPUB's text through CUnpackedScheme) or "bare-mobi". Prints "<ms> <kB>".
int RunChild(const QString& kind, const QString& books)
{
    if (kind == QLatin1String("manual"))
        return RunManual(books);
    const QString book = books + QStringLiteral("/Volume/") + BookOf(kind);
    const QString loading = books + QStringLiteral("/Loading.html");
    bool complete = false;
    bool bookAsked = false;
    std::function<void()> loadBook;
    std::function<void()> scroll;
    // The reader scrolls to the stored offset as soon as the book is complete; so do both sides.
    const auto onComplete = [&] {
        complete = true;
        if (bookAsked)
            scroll();
    };
    QWebEnginePage* page = nullptr;

    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<CUnpackedScheme> scheme;
    std::unique_ptr<QWebEnginePage> barePage;
    std::unique_ptr<QWidget> owner;
    if (!kind.startsWith(QLatin1String("bare"))) {
        auto* explorer = new CExplorer1(books);
        owner.reset(explorer);
        QObject::connect(explorer, &CExplorer1::DocumentComplete, onComplete);
        explorer->Navigate(loading);
        page = explorer->View()->page(); // the engine starts with the loading page
        explorer->PrepareBook(book); // as the reader does
        loadBook = [explorer, book] { explorer->Navigate(book); };
        scroll = [explorer] { explorer->ScrollTo(kStoredOffset); };
    } else {
        profile = std::make_unique<QWebEngineProfile>();
        QUrl bookUrl = QUrl::fromLocalFile(book);
        if (kind == QLatin1String("bare-scheme")) {
            QFile file(book);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            scheme = std::make_unique<CUnpackedScheme>(file.readAll());
            profile->installUrlSchemeHandler(kUnpackedScheme, scheme.get());
            bookUrl = QUrl(QStringLiteral("%1://book/").arg(QLatin1String(kUnpackedScheme)));
        }
        barePage = std::make_unique<QWebEnginePage>(profile.get());
        page = barePage.get();
        auto* view = new QWebEngineView;
        owner.reset(view);
        view->setPage(page);
        QObject::connect(page, &QWebEnginePage::loadFinished, onComplete);
        page->load(QUrl::fromLocalFile(loading));
        loadBook = [page, bookUrl] { page->load(bookUrl); };
        scroll = [page] { page->runJavaScript(QStringLiteral("window.scrollTo(0, %1)").arg(kStoredOffset)); };
    }
    owner->resize(900, 700);
    owner->show();
    QElapsedTimer shown;
    shown.start();
    if (!WaitFor([&] { return complete; }))
        return 1;
    complete = false;
    // The book is asked for when the reader window asks for it, with the engine as settled.
    if (!WaitFor([&] { return shown.elapsed() >= CBookOpening::s_nOpenBookMs; }))
        return 1;

    QElapsedTimer clock;
    clock.start();
    bookAsked = true;
    loadBook();
    if (!WaitFor([&] { return page->scrollPosition().y() >= kStoredOffset - 1; }))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

} // namespace

int main(int argc, char** argv)
{
    CBookSchemeHandler::RegisterScheme();
    QWebEngineUrlScheme unpacked(kUnpackedScheme); // registered as the book scheme is
    unpacked.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    unpacked.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(unpacked);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return RunChild(args[2], args[3]);

    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("Books"));
    QDir().mkpath(books + QStringLiteral("/Volume"));
    WriteFile(books + QStringLiteral("/Loading.html"), "<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    const std::vector<std::string> bodies = ChapterBodies();
    const std::string epub = ZipBytes(Epub(bodies));
    WriteFile(books + QStringLiteral("/Volume/Author - A Book.epub"), QByteArray::fromStdString(epub));
    const QByteArray html = UnpackedHtml(bodies);
    WriteFile(books + QStringLiteral("/Volume/A Book.html"), html);

    // The Kindle book is made by the fixtures' own generator, with its text as one HTML file.
    const int made = QProcess::execute(QStringLiteral("python3"),
                                       {QStringLiteral(FX_MAKE_MOBI), books + QStringLiteral("/Volume/") + BookOf(QStringLiteral("mobi")),
                                        QStringLiteral("--chapters"), QString::number(kKindleChapters), QStringLiteral("--html"),
                                        books + QStringLiteral("/Volume/") + BookOf(QStringLiteral("bare-mobi"))});
    if (made != 0)
        qFatal("cannot make the Kindle book");
    const qint64 kindleBytes = QFile(books + QStringLiteral("/Volume/") + BookOf(QStringLiteral("bare-mobi"))).size();
    // One chapter to each section of the manual.
    const QString manual = books + QStringLiteral("/Volume/") + kManual;
    if (QProcess::execute(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("html"), QString::fromLatin1(kManualSource),
                                                     QStringLiteral("--epub-chapter-level=3"), QStringLiteral("-o"), manual})
        != 0)
        qFatal("cannot make the manual (pandoc and %s come with scripts/install-deps)", kManualSource);

    const QHash<QString, Medians> runs = RunAlternated({QStringLiteral("epub"), QStringLiteral("bare"), QStringLiteral("bare-scheme"), QStringLiteral("mobi"),
                                                        QStringLiteral("bare-mobi"), QStringLiteral("manual")},
                                                       {books}, kRounds);
    const Medians served = runs[QStringLiteral("epub")];
    const Medians bare = runs[QStringLiteral("bare")];
    std::printf("Showing an EPUB of %d chapters (%.1f MB of text, %.2f MB zipped) at offset %d, median of %d runs,\n"
                "against a bare engine view showing the same book unpacked as one HTML file:\n",
                kChapters, html.size() / 1048576.0, epub.size() / 1048576.0, kStoredOffset, kRounds);
    BenchReport::Report({"show a 2 MB EPUB at an offset, book view", served.ms, "bare engine view, book unpacked", bare.ms,
                         "ms", 1.25});
    // What serving a book through a scheme costs the engine, whatever the handler does.
    BenchReport::Report({"show a 2 MB EPUB at an offset, book view", served.ms, "bare engine view, book unpacked, through a bare scheme handler",
                         runs[QStringLiteral("bare-scheme")].ms, "ms"});
    BenchReport::Report({"memory with the EPUB shown, book view", served.memoryMb, "bare engine view, book unpacked",
                         bare.memoryMb, "MB"});
    const Medians kindle = runs[QStringLiteral("mobi")];
    const Medians bareKindle = runs[QStringLiteral("bare-mobi")];
    std::printf("Showing a Kindle book (MOBI, %.1f MB of text) at offset %d, median of %d runs, against a bare\n"
                "engine view showing its text as one HTML file:\n",
                kindleBytes / 1048576.0, kStoredOffset, kRounds);
    BenchReport::Report({"show a 2 MB MOBI at an offset, book view", kindle.ms, "bare engine view, same text as HTML",
                         bareKindle.ms, "ms", 1.25});
    BenchReport::Report({"memory with the MOBI shown, book view", kindle.memoryMb, "bare engine view, same text as HTML",
                         bareKindle.memoryMb, "MB"});
    const Medians paged = runs[QStringLiteral("manual")];
    std::printf("Paging through a manual made by pandoc (%.0f KB EPUB) to its end in the book view, median of %d runs:\n",
                QFile(manual).size() / 1024.0, kRounds);
    BenchReport::Report({"memory after paging through a manual EPUB, book view", paged.memoryMb, "the goal for such a book",
                         kManualGoalMb, "MB", 1.0});
    return 0;
}
