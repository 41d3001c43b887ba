// Opening a large book through the book view, and through the whole reader window, against a
// bare engine view loading the same file: the time from asking for the book (the loading page
// already shown) to the document complete and scrolled to a stored offset (for the reader:
// enabled there), and the memory of all processes with the book open. Each measurement runs
// in a fresh child process, the kinds taking turns, so that the memory of one engine never
// counts for another.

#include "tests/support/ReaderBook.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"

#include "BenchReport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace BenchSupport;

namespace {

constexpr int kRounds = 5;
constexpr int kStoredOffset = 60000;
constexpr qint64 kBookBytes = 3 * 1024 * 1024;

// A plain book of about 3 MB of paragraphs.
QByteArray LargeBook()
{
    QByteArray html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>A Large Book</title></head><body>\n";
    for (int i = 0; html.size() < kBookBytes; ++i) {
        html += "<p>Paragraph " + QByteArray::number(i)
                + ": the evening was long and the reader was patient; page after page went by, and the"
                  " story, which had begun in a small town by the sea, wandered through the seasons"
                  " and the years of its people without ever quite letting them go.</p>\n";
    }
    return html + "</body></html>\n";
}

// One opening in this process: "explorer" or "bare". Prints "<ms> <kB>".
int RunChild(const QString& kind, const QString& books)
{
    const QString loading = books + QStringLiteral("/Loading.html");
    const QString book = books + QStringLiteral("/Volume/Author - A Large Book.htm");
    QElapsedTimer clock;
    QWebEnginePage* page = nullptr;
    std::function<void(const QString&)> load;
    bool complete = false;
    std::function<void()> scroll;

    // Destroyed in reverse: the view, then its page, then the page's profile.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEnginePage> barePage;
    std::unique_ptr<QWidget> owner;
    if (kind == QLatin1String("explorer")) {
        auto* explorer = new CExplorer1(books);
        owner.reset(explorer);
        QObject::connect(explorer, &CExplorer1::DocumentComplete, [&] { complete = true; });
        // The book view makes its engine with the first page it is asked for.
        load = [explorer, &page](const QString& path) {
            explorer->Navigate(path);
            page = explorer->View()->page();
        };
        scroll = [explorer] { explorer->ScrollTo(kStoredOffset); };
    } else {
        profile = std::make_unique<QWebEngineProfile>();
        barePage = std::make_unique<QWebEnginePage>(profile.get());
        page = barePage.get();
        auto* view = new QWebEngineView;
        owner.reset(view);
        view->setPage(page);
        QObject::connect(page, &QWebEnginePage::loadFinished, [&] { complete = true; });
        load = [page](const QString& path) { page->load(QUrl::fromLocalFile(path)); };
        scroll = [page] { page->runJavaScript(QStringLiteral("window.scrollTo(0, %1)").arg(kStoredOffset)); };
    }
    owner->resize(900, 700);
    owner->show();
    QElapsedTimer shown;
    shown.start();

    load(loading);
    if (!WaitFor([&] { return complete; }))
        return 1;
    complete = false;
    // The book is asked for when the reader window asks for it, with the engine as settled.
    if (!WaitFor([&] { return shown.elapsed() >= CBookOpening::s_nOpenBookMs; }))
        return 1;

    clock.start();
    load(book);
    if (!WaitFor([&] { return complete; }))
        return 1;
    scroll();
    if (!WaitFor([&] { return page->scrollPosition().y() >= kStoredOffset - 1; }))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

// One opening by the reader window, which shows its loading page and asks for the book by
// itself; timed from the engine starting on the book. Prints "<ms> <kB>".
int RunReaderChild(const QString& books)
{
    BookToRead opened = BookIn(books.toStdString() + "/", "Volume", "Author - A Large Book.htm");
    opened.state.offset = kStoredOffset;
    opened.state.textSize = CExplorer1::kMediumZoomLevel;
    CHTMLdlg reader(nullptr, opened, books.toStdString() + "/");
    reader.resize(900, 700);
    reader.show();
    // The engine comes with the loading page, seconds before the book is asked for.
    if (!WaitFor([&] { return reader.Browser()->View() != nullptr; }))
        return 1;
    QWebEnginePage* page = reader.Browser()->View()->page();
    const QUrl book = QUrl::fromLocalFile(books + QStringLiteral("/Volume/Author - A Large Book.htm"));
    QElapsedTimer clock;
    QObject::connect(page, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && info.url() == book)
            clock.start();
    });
    if (!WaitFor([&] { return reader.isEnabled() && page->scrollPosition().y() >= kStoredOffset - 1; }))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return args[2] == QLatin1String("reader") ? RunReaderChild(args[3]) : RunChild(args[2], args[3]);

    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("Books"));
    QDir().mkpath(books + QStringLiteral("/Volume"));
    WriteFile(books + QStringLiteral("/Loading.html"),
              "<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    const QByteArray book = LargeBook();
    WriteFile(books + QStringLiteral("/Volume/Author - A Large Book.htm"), book);

    // The reader's settings go to a hive of this run's own.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());

    const QHash<QString, Medians> runs = RunAlternated({QStringLiteral("explorer"), QStringLiteral("reader"), QStringLiteral("bare")}, {books}, kRounds);
    const Medians bare = runs[QStringLiteral("bare")];
    std::printf("Opening a %.1f MB book at offset %d, median of %d runs each, against a bare engine view:\n",
                book.size() / 1048576.0, kStoredOffset, kRounds);
    const struct {
        const char* kind;
        const char* name;
    } rows[] = {{"explorer", "book view"}, {"reader", "reader window"}};
    for (const auto& row : rows) {
        const Medians ours = runs[QString::fromLatin1(row.kind)];
        const std::string name = row.name;
        BenchReport::Report({"open a 3 MB HTML book at an offset, " + name, ours.ms, "bare engine view", bare.ms, "ms", 1.15});
        BenchReport::Report({"memory with the 3 MB book open, " + name, ours.memoryMb, "bare engine view", bare.memoryMb,
                             "MB", 1.10});
    }
    return 0;
}
