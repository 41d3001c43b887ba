// Opening a comic book archive through the book view (the archive listed in place, one
// document of its pages served through the book scheme) against a bare Qt scroll area showing
// the same pictures, unpacked, one under the other at its width: the time from asking for the
// book (the loading page already shown) to the pages at a stored offset drawn, and the memory
// of all processes then. Each measurement runs in a fresh child process, the kinds taking turns.

#include "reader/BookSchemeHandler.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "tests/support/BookFixtures.h"

#include "BenchReport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <functional>

using namespace BenchSupport;

namespace {

constexpr int kRounds = 5;
constexpr int kPages = 200;
constexpr QSize kPageSize(800, 1200);
constexpr int kStoredOffset = 60000;
const QString kComic = QStringLiteral("/Volume/Author - A Comic.cbz");

// A page as a scan is: panels of grain and lines on a shade of its own, as a JPEG of a few
// hundred kB.
QByteArray Page(int number)
{
    QImage image(kPageSize, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(number * 7 % 360, 40, 240));
    std::uint32_t seed = static_cast<std::uint32_t>(number) * 2654435761u;
    for (int y = 0; y < kPageSize.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kPageSize.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const QRgb base = row[x];
            const int grain = static_cast<int>(seed >> 27) - 16;
            row[x] = qRgb(qBound(0, qRed(base) + grain, 255), qBound(0, qGreen(base) + grain, 255), qBound(0, qBlue(base) + grain, 255));
        }
    }
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 6));
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column)
            painter.drawRect(30 + column * 380, 30 + row * 380, 360, 360);
    }
    for (int line = 0; line < 40; ++line)
        painter.drawLine(60, 60 + line * 27, 60 + (line * 97 + number * 13) % 640, 60 + line * 27);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The pages at the scroll area's width, each loaded from its file.
QWidget* BareComic(const QString& books)
{
    auto* area = new QScrollArea;
    auto* pages = new QWidget;
    auto* layout = new QVBoxLayout(pages);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const int width = 900 - area->verticalScrollBar()->sizeHint().width();
    for (int n = 1; n <= kPages; ++n) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap(books + QStringLiteral("/Volume/unpacked/page%1.jpg").arg(n)).scaledToWidth(width, Qt::SmoothTransformation));
        layout->addWidget(label);
    }
    area->setWidget(pages);
    return area;
}

// One opening in this process: "comic" through the book view, or "bare". Prints "<ms> <kB>".
int RunChild(const QString& kind, const QString& books)
{
    std::unique_ptr<QWidget> owner;
    std::function<void()> loadBook;
    std::function<bool()> shown;
    bool complete = false;
    CExplorer1* explorer = nullptr;
    if (kind == QLatin1String("comic")) {
        explorer = new CExplorer1(books);
        owner.reset(explorer);
        QObject::connect(explorer, &CExplorer1::DocumentComplete, [&] { complete = true; });
        explorer->Navigate(books + QStringLiteral("/Loading.html"));
        explorer->PrepareBook(books + kComic); // as the reader does
        loadBook = [explorer, books] { explorer->Navigate(books + kComic); };
    } else {
        owner = std::make_unique<QWidget>();
        new QVBoxLayout(owner.get());
        complete = true;
        loadBook = [&] {
            auto* area = static_cast<QScrollArea*>(BareComic(books));
            owner->layout()->addWidget(area);
            area->verticalScrollBar()->setValue(kStoredOffset);
        };
    }
    owner->resize(900, 700);
    owner->show();
    QElapsedTimer sinceShown;
    sinceShown.start();
    if (!WaitFor([&] { return complete; }) || !WaitFor([&] { return sinceShown.elapsed() >= CBookOpening::s_nOpenBookMs; }))
        return 1;
    complete = false;

    QElapsedTimer clock;
    clock.start();
    loadBook();
    if (explorer) {
        // Complete, at the offset, and the pages in view drawn.
        if (!WaitFor([&] { return complete; }))
            return 1;
        explorer->ScrollTo(kStoredOffset);
        bool drawn = false;
        QWebEnginePage* page = explorer->View()->page();
        const QString check = QStringLiteral("Array.from(document.images).filter(i => { var r = i.getBoundingClientRect();"
                                             " return r.bottom > 0 && r.top < innerHeight; })"
                                             ".every(i => i.complete && i.naturalWidth > 0) && scrollY >= %1")
                                  .arg(kStoredOffset - 1);
        std::function<void()> ask = [&] { page->runJavaScript(check, [&](const QVariant& result) {
                                              drawn = result.toBool();
                                              if (!drawn)
                                                  ask();
                                          }); };
        ask();
        if (!WaitFor([&] { return drawn; }))
            return 1;
    }
    Pump(0);
    const double ms = clock.nsecsElapsed() / 1e6;
    return PrintMeasure(ms);
}

} // namespace

int main(int argc, char** argv)
{
    CBookSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return RunChild(args[2], args[3]);

    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("Books"));
    QDir().mkpath(books + QStringLiteral("/Volume/unpacked"));
    WriteFile(books + QStringLiteral("/Loading.html"), "<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    ArchiveFiles pages;
    for (int n = 1; n <= kPages; ++n) {
        const QByteArray page = Page(n);
        WriteFile(books + QStringLiteral("/Volume/unpacked/page%1.jpg").arg(n), page);
        pages.push_back({"page" + std::to_string(n) + ".jpg", page.toStdString()});
    }
    const std::string comic = ArchiveBytes("zip", pages);
    WriteFile(books + kComic, QByteArray::fromStdString(comic));

    const QHash<QString, Medians> runs = RunAlternated({QStringLiteral("comic"), QStringLiteral("bare")}, {books}, kRounds);
    const Medians served = runs[QStringLiteral("comic")];
    const Medians bare = runs[QStringLiteral("bare")];
    std::printf("Showing a CBZ of %d pages of %dx%d (%.1f MB) at offset %d, median of %d runs,\n"
                "against a bare Qt scroll area showing the same pictures unpacked:\n",
                kPages, kPageSize.width(), kPageSize.height(), comic.size() / 1048576.0, kStoredOffset, kRounds);
    BenchReport::Report({"show a 200-page CBZ at an offset, book view", served.ms, "bare Qt scroll area, pictures unpacked",
                         bare.ms, "ms", 1.25});
    BenchReport::Report({"memory with the CBZ shown, book view", served.memoryMb, "bare Qt scroll area, pictures unpacked",
                         bare.memoryMb, "MB", 1.25});
    return 0;
}
