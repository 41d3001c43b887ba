// Showing a 300-page PDF book at a stored offset near its end, through the book view and the
// whole reader window, against a bare PDF view opening the same file and jumping to the same
// place: the time from asking for the book to its page drawn at the offset, and the memory
// of all processes then. The book view is driven as the reader window drives it: the loading
// page drawn without the web engine and the book prepared while it shows, then the book asked
// for. Each measurement runs in a fresh child process, the kinds taking turns.

#include "tests/support/ReaderBook.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "reader/PdfBookView.h"

#include "BenchReport.h"
#include "BenchSupport.h"
#include "PdfWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace BenchSupport;

namespace {

// The figures are a dozen milliseconds, where a moment of the machine moves a median of five
// by a fifth: more rounds tell the sides apart.
constexpr int kRounds = 11;
constexpr int kPages = 300;
// Near the top of page 296 at the medium size (an offset of the pages at their own size,
// whatever width they are fitted to).
constexpr int kStoredOffset = 158000;
// The bare views show the book at the size the reader window below gives it.
constexpr QSize kViewSize(880, 590);

const QString kBook = QStringLiteral("/Volume/Author - A Long Manual.pdf");

// The view shows the page's text at the offset: some dark pixels where the book is.
bool Drawn(QPdfView* view)
{
    const QImage picture = view->viewport()->grab().toImage();
    int ink = 0;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            ink += qGray(picture.pixel(x, y)) < 100;
    return ink > 20;
}

bool ShownAt(CPdfBookView* view)
{
    return view && view->ScrollTop() == kStoredOffset && Drawn(view);
}

// The stored offset's place in a bare view that fits the pages to its width: the same
// proportion of the pages as the offset has of them at their own size.
int FittedPlace(const QPdfView& view)
{
    const QMargins margins = view.documentMargins();
    const int page = qRound(PdfWriter::kPageHeight * view.logicalDpiY() / 72.0) + view.pageSpacing();
    const double height = margins.top() + kPages * page + margins.bottom();
    const QScrollBar* bar = view.verticalScrollBar();
    return qRound(kStoredOffset * static_cast<double>(bar->maximum() + bar->pageStep()) / height);
}

// One opening in this process by a bare PDF view. Prints "<ms> <kB>".
int RunBare(const QString& books)
{
    QPdfView view;
    QPdfDocument document;
    view.setPageMode(QPdfView::PageMode::MultiPage);
    // At the page's width, as the book view shows it.
    view.setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.resize(kViewSize);
    view.show();
    Pump(500);

    QElapsedTimer clock;
    clock.start();
    if (document.load(books + kBook) != QPdfDocument::Error::None)
        return 1;
    view.setDocument(&document);
    const int place = FittedPlace(view);
    view.verticalScrollBar()->setValue(place);
    if (!WaitFor([&] { return view.verticalScrollBar()->value() == place && Drawn(&view); }))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

// One opening by the book view, as the reader window opens a PDF book: its loading page drawn
// without the engine, the book prepared meanwhile, and asked for a while later. Prints
// "<ms> <kB>".
int RunView(const QString& books)
{
    CExplorer1 explorer(books);
    bool complete = false;
    bool bookAsked = false;
    QObject::connect(&explorer, &CExplorer1::DocumentComplete, [&] {
        complete = true;
        // The place goes to the top as the book completes, as the reader puts it, so that the
        // pages are first drawn there.
        if (bookAsked)
            explorer.ScrollTo(kStoredOffset);
    });
    explorer.resize(kViewSize);
    explorer.show();
    explorer.ShowLoadingPage();
    explorer.PrepareBook(books + kBook);
    if (!WaitFor([&] { return complete; }))
        return 1;
    complete = false;
    // The reader's pause before it asks for the book.
    Pump(CBookOpening::s_nOpenBookMs);

    QElapsedTimer clock;
    clock.start();
    bookAsked = true;
    explorer.Navigate(books + kBook);
    if (!WaitFor([&] { return ShownAt(explorer.PdfView()); }))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

// One opening by the reader window, which asks for the book by itself after the loading page;
// timed from the timer that asks for it (the opening's own). Prints "<ms> <kB>".
class OpenTimerWatch : public QObject {
public:
    OpenTimerWatch(CHTMLdlg& reader, QElapsedTimer& clock)
        : m_reader(reader)
        , m_clock(clock)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* timer = qobject_cast<QTimer*>(watched);
        if (event->type() == QEvent::Timer && timer && timer->interval() == CBookOpening::s_nOpenBookMs
            && !m_reader.Browser()->PdfView())
            m_clock.start();
        return false;
    }

private:
    CHTMLdlg& m_reader;
    QElapsedTimer& m_clock;
};

int RunReader(const QString& books)
{
    BookToRead book = BookIn(books.toStdString() + "/", "Volume", "Author - A Long Manual.pdf");
    book.state.offset = kStoredOffset;
    book.state.textSize = CExplorer1::kMediumZoomLevel;
    CHTMLdlg reader(nullptr, book, books.toStdString() + "/");
    QElapsedTimer clock;
    OpenTimerWatch watch(reader, clock);
    qApp->installEventFilter(&watch);
    reader.resize(900, 700);
    reader.show();
    if (!WaitFor([&] { return reader.isEnabled() && ShownAt(reader.Browser()->PdfView()); }))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

int RunChild(const QString& kind, const QString& books)
{
    if (kind == QLatin1String("bare"))
        return RunBare(books);
    if (kind == QLatin1String("view"))
        return RunView(books);
    return RunReader(books);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return RunChild(args[2], args[3]);

    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("Books"));
    QDir().mkpath(books + QStringLiteral("/Volume"));
    WriteFile(books + QStringLiteral("/Loading.html"), "<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    const QByteArray book = PdfWriter::Write(kPages);
    WriteFile(books + kBook, book);
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());

    const QHash<QString, Medians> runs = RunAlternated(
        {QStringLiteral("bare"), QStringLiteral("view"), QStringLiteral("reader")}, {books},
        kRounds);
    const Medians bare = runs[QStringLiteral("bare")];
    std::printf("Showing a %d-page PDF (%.1f MB) at offset %d, median of %d runs each, against a bare PDF view:\n",
                kPages, book.size() / 1048576.0, kStoredOffset, kRounds);
    const struct {
        const char* kind;
        const char* name;
    } rows[] = {{"view", "book view"}, {"reader", "reader window"}};
    for (const auto& row : rows) {
        const Medians ours = runs[QString::fromLatin1(row.kind)];
        const std::string name = row.name;
        BenchReport::Report({"show a 300-page PDF at an offset, " + name, ours.ms, "bare PDF view", bare.ms, "ms", 1.15});
        BenchReport::Report({"memory with the PDF shown, " + name, ours.memoryMb, "bare PDF view", bare.memoryMb, "MB", 1.3});
    }
    return 0;
}
