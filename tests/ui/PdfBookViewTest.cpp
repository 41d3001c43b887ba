// The PDF view on the real Qt PDF engine: which files it opens, the fit of the pages to the
// view's width, its offsets and height against the pages it lays out, zoom, keys, find and
// print.

#include "formats/BookFormat.h"
#include "reader/PdfBookView.h"
#include "reader/PdfLoad.h"

#include "PdfWriter.h"

#include "reader/Explorer1.h"

#include <QApplication>
#include <QFile>
#include <QWheelEvent>
#include <QPdfDocument>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kPages = 9;

// The width the view fits the widest page to.
int PageArea(const CPdfBookView& view)
{
    const QMargins margins = view.documentMargins();
    return view.viewport()->width() - margins.left() - margins.right();
}

// The place at the top of the view: the page's number from 0 and how far down that page,
// with the spacing after it, the top lies.
double PlaceAtTop(const CPdfBookView& view, int pages)
{
    const int top = view.verticalScrollBar()->value();
    int page = 0;
    while (page + 1 < pages && view.PageGeometry(page + 1).top() <= top)
        ++page;
    const QRect rect = view.PageGeometry(page);
    return page + static_cast<double>(top - rect.top()) / (rect.height() + view.pageSpacing());
}

} // namespace

class PdfBookViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void open_refusesWhatCannotBeShown_data();
    void open_refusesWhatCannotBeShown();
    void prepare_opensTheFileAsItIsWhenOpened_data();
    void prepare_opensTheFileAsItIsWhenOpened();
    void height_isThePagesAtTheZoom_data();
    void height_isThePagesAtTheZoom();
    void fit_widestPageFillsTheWidth_data();
    void fit_widestPageFillsTheWidth();
    void fit_drawsNoPageBeyondTheMemoryLimit();
    void offsets_meanTheSamePlaceAtEveryWidth();
    void zoom_keepsTheProportionAtTheTop();
    void keysAndWheel_scroll();
    void find_countsMarksAndMovesBetweenMatches();
    void print_rendersEveryPageOfTheRange();

private:
    // The file locked by qpdf with a user password.
    QByteArray Encrypted(const QByteArray& pdf) const;
    QString Write(const QString& name, const QByteArray& content) const;
    void Show(CPdfBookView& view, const QString& book = {}) const;

    QTemporaryDir m_dir;
    QString m_book;
};

void PdfBookViewTest::initTestCase()
{
    m_book = Write(QStringLiteral("book.pdf"), PdfWriter::Write(kPages));
}

QString PdfBookViewTest::Write(const QString& name, const QByteArray& content) const
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray PdfBookViewTest::Encrypted(const QByteArray& pdf) const
{
    const QString plain = Write(QStringLiteral("plain.pdf"), pdf);
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("reader"), QStringLiteral("owner"),
                                        QStringLiteral("256"), QStringLiteral("--"), plain, locked});
    if (!qpdf.waitForFinished() || qpdf.exitCode() != 0)
        qFatal("qpdf (from scripts/install-deps) could not lock a file");
    QFile file(locked);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void PdfBookViewTest::Show(CPdfBookView& view, const QString& book) const
{
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.Open(book.isEmpty() ? m_book : book));
}

void PdfBookViewTest::open_refusesWhatCannotBeShown_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("isPdf"); // so sent to this view (FormatOfFile)
    QTest::addColumn<bool>("opens");
    QTest::addColumn<qint64>("size"); // grown to this size with nothing, when not 0
    const QByteArray good = PdfWriter::Write(3);
    QTest::newRow("a good one") << good << true << true << qint64(0);
    QTest::newRow("truncated") << good.left(good.size() / 3) << true << false << qint64(0);
    QTest::newRow("empty, named .pdf") << QByteArray() << true << false << qint64(0);
    QTest::newRow("only the header") << QByteArray("%PDF-1.4\n") << true << false << qint64(0);
    QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html><body>Hello</body></html>") << false << false << qint64(0);
    QByteArray garbage("%PDF-1.7\n");
    for (int i = 0; i < 20000; ++i)
        garbage += "obj << /Kids [ 1 0 R ] >> (\\";
    QTest::newRow("garbage after the header") << garbage << true << false << qint64(0);
    // Pages of nothing, more than any book has.
    QByteArray huge = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Count "
                      + QByteArray::number(kMaxPdfPages + 1) + " /Kids [";
    for (int page = 0; page <= kMaxPdfPages; ++page)
        huge += QByteArray::number(page + 3) + " 0 R ";
    huge += "] >> endobj\n";
    for (int page = 0; page <= kMaxPdfPages; ++page)
        huge += QByteArray::number(page + 3) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n";
    huge += "trailer << /Root 1 0 R >>\n%%EOF\n";
    QTest::newRow("a page count beyond any book") << huge << true << false << qint64(0);
    QTest::newRow("locked by a password") << Encrypted(good) << true << false << qint64(0);
    QTest::newRow("larger than any book") << good << true << false << kMaxPdfBytes + 1;
}

void PdfBookViewTest::open_refusesWhatCannotBeShown()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isPdf);
    QFETCH(bool, opens);
    QFETCH(qint64, size);
    const QString path = Write(QStringLiteral("case.pdf"), content);
    if (size > 0)
        QVERIFY(QFile::resize(path, size)); // a hole in the file, on disk in no time
    QCOMPARE(FormatOfFile(QFile::encodeName(path).toStdString()) == BookFormat::Pdf, isPdf);
    CPdfBookView view;
    QCOMPARE(view.Open(path), opens);
    QCOMPARE(view.IsOpen(), opens);
    if (!opens) {
        QCOMPARE(view.ScrollHeight(), 0);
        view.ScrollTo(100);
        QCOMPARE(view.ScrollTop(), 0);
    }
}

void PdfBookViewTest::prepare_opensTheFileAsItIsWhenOpened_data()
{
    QTest::addColumn<QByteArray>("openedContent"); // the file when opened; null: as prepared
    const QByteArray longer = PdfWriter::Write(5);
    QTest::newRow("unchanged") << QByteArray();
    QTest::newRow("replaced by a longer book") << longer;
    QTest::newRow("cut short") << longer.left(longer.size() / 3);
}

// A file read ahead shows nothing until it is opened; it then shows as it is by then.
void PdfBookViewTest::prepare_opensTheFileAsItIsWhenOpened()
{
    QFETCH(QByteArray, openedContent);
    const QString path = Write(QStringLiteral("prepared.pdf"), PdfWriter::Write(3));
    CPdfBookView view;
    view.resize(500, 400);
    QVERIFY(view.Prepare(path));
    QVERIFY(!view.IsOpen());
    QCOMPARE(view.ScrollHeight(), 0);
    if (!openedContent.isNull())
        Write(QStringLiteral("prepared.pdf"), openedContent);

    CPdfBookView fresh;
    fresh.resize(500, 400);
    const bool opens = fresh.Open(path);
    QCOMPARE(view.Open(path), opens);
    QCOMPARE(view.IsOpen(), opens);
    QCOMPARE(view.ScrollHeight(), fresh.ScrollHeight());
    if (opens)
        QVERIFY(view.ScrollHeight() > 0);
}

void PdfBookViewTest::height_isThePagesAtTheZoom_data()
{
    QTest::addColumn<double>("zoom");
    for (const double zoom : {0.75, 0.9, 1.0, 1.2, 1.45})
        QTest::addRow("%.2f", zoom) << zoom;
}

void PdfBookViewTest::height_isThePagesAtTheZoom()
{
    QFETCH(double, zoom);
    CPdfBookView view;
    view.SetZoom(zoom);
    Show(view);
    // The view lays out all pages, spacing and margins: the last page ends a margin above
    // the end. The spacing follows every page, the last one too.
    const QRect last = view.PageGeometry(kPages - 1);
    const QScrollBar* bar = view.verticalScrollBar();
    QCOMPARE(last.bottom() + 1 + view.pageSpacing() + view.documentMargins().bottom(), bar->maximum() + bar->pageStep());
    QCOMPARE(view.PageGeometry(1).top(), view.PageGeometry(0).bottom() + 1 + view.pageSpacing());
    // The text size zooms from the fit to the width.
    QVERIFY2(std::abs(last.width() - PageArea(view) * zoom) <= 2, qPrintable(QString::number(last.width())));

    // The height is the pages at the text size without the fit, as offsets were before the
    // pages fitted the width: places stored then keep their meaning.
    const double pixelsPerPoint = view.logicalDpiY() / 72.0 * zoom;
    const QMargins margins = view.documentMargins();
    QCOMPARE(view.ScrollHeight(),
             margins.top() + kPages * (qRound(PdfWriter::kPageHeight * pixelsPerPoint) + view.pageSpacing()) + margins.bottom());

    // Offsets read back as set, the end of the pages stopping them; a step is one offset.
    view.ScrollTo(777);
    QCOMPARE(view.ScrollTop(), 777);
    for (int step = 1; step <= 5; ++step) {
        const int pixel = bar->value();
        view.ScrollBy(1);
        QCOMPARE(view.ScrollTop(), 777 + step);
        QVERIFY(bar->value() - pixel <= 2); // steadily down, never back
        QVERIFY(bar->value() >= pixel);
    }
    view.ScrollTo(view.ScrollHeight());
    QCOMPARE(bar->value(), bar->maximum());
    const int end = view.ScrollTop();
    QVERIFY(end < view.ScrollHeight());
    view.ScrollBy(1);
    QCOMPARE(view.ScrollTop(), end);
    QCOMPARE(bar->value(), bar->maximum());
}

void PdfBookViewTest::fit_widestPageFillsTheWidth_data()
{
    QTest::addColumn<QList<QSizeF>>("pages");
    QTest::addColumn<int>("widest");
    using PdfWriter::kA4;
    using PdfWriter::kLetter;
    QTest::newRow("Letter") << QList<QSizeF>(6, kLetter) << 0;
    QTest::newRow("A4") << QList<QSizeF>(6, kA4) << 0;
    QTest::newRow("a Letter page among A4") << QList<QSizeF>{kA4, kA4, kLetter, kA4} << 2;
    QTest::newRow("a landscape page among Letter") << QList<QSizeF>{kLetter, kLetter.transposed(), kLetter} << 1;
    QTest::newRow("small pages") << QList<QSizeF>(4, QSizeF(200, 280)) << 0;
}

void PdfBookViewTest::fit_widestPageFillsTheWidth()
{
    QFETCH(QList<QSizeF>, pages);
    QFETCH(int, widest);
    CPdfBookView view;
    Show(view, Write(QStringLiteral("sized.pdf"), PdfWriter::Write(pages)));
    for (const int width : {730, 1100, 520}) {
        view.resize(width, 500);
        QTRY_COMPARE(view.width(), width);
        // At the middle size the widest page takes the whole width, and no page more.
        const int area = PageArea(view);
        QVERIFY2(view.PageGeometry(widest).width() <= area && view.PageGeometry(widest).width() >= area - 1,
                 qPrintable(QStringLiteral("%1 wide in %2").arg(view.PageGeometry(widest).width()).arg(area)));
        for (int page = 0; page < pages.size(); ++page)
            QVERIFY(view.PageGeometry(page).width() <= area);
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        QVERIFY(!view.horizontalScrollBar()->isVisible());
    }
}

void PdfBookViewTest::fit_drawsNoPageBeyondTheMemoryLimit()
{
    // A strip of a page, narrow and long: fitted to the width at the largest size it would
    // take gigabytes, so it stays narrower.
    CPdfBookView view;
    Show(view, Write(QStringLiteral("strip.pdf"), PdfWriter::Write(QList<QSizeF>{QSizeF(20, 14400)})));
    const double largest = CExplorer1::kZoomFactors[std::size(CExplorer1::kZoomFactors) - 1];
    view.SetZoom(largest);
    const QSizeF drawn = QSizeF(view.PageGeometry(0).size()) * view.devicePixelRatioF();
    QVERIFY(drawn.width() * drawn.height() * 4 <= CPdfBookView::kMaxPageImageBytes);
    QVERIFY(view.PageGeometry(0).width() < PageArea(view) * largest / 2);
    // Still fitted as far as memory allows, not left at its own size.
    QVERIFY(view.PageGeometry(0).width() > 20 * view.logicalDpiX() / 72.0 * largest * 2);
}

void PdfBookViewTest::offsets_meanTheSamePlaceAtEveryWidth()
{
    // Enough pages that the view's spacing between them, which the fit does not scale,
    // would move a place by much of a page if offsets were pixels divided by the fit.
    constexpr int kLong = 80;
    const QString book = Write(QStringLiteral("long.pdf"), PdfWriter::Write(QList<QSizeF>(kLong, PdfWriter::kLetter)));
    CPdfBookView narrow;
    Show(narrow, book);
    CPdfBookView wide;
    wide.resize(1300, 500);
    wide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wide));
    QVERIFY(wide.Open(book));
    QCOMPARE(wide.ScrollHeight(), narrow.ScrollHeight());

    // An offset stored before the pages fitted the width: half way down page 61 as the view
    // laid the pages out at their own size.
    const QMargins margins = narrow.documentMargins();
    const int pageHeight = qRound(PdfWriter::kLetter.height() * narrow.logicalDpiY() / 72.0);
    const int stored = margins.top() + 60 * (pageHeight + narrow.pageSpacing()) + pageHeight / 2;
    for (const int offset : {stored, 1234, narrow.ScrollHeight() / 3}) {
        narrow.ScrollTo(offset);
        wide.ScrollTo(offset);
        QCOMPARE(narrow.ScrollTop(), offset);
        QCOMPARE(wide.ScrollTop(), offset);
        const double place = PlaceAtTop(narrow, kLong);
        QVERIFY2(std::abs(PlaceAtTop(wide, kLong) - place) < 0.005,
                 qPrintable(QStringLiteral("%1 against %2").arg(PlaceAtTop(wide, kLong)).arg(place)));
        if (offset == stored)
            QVERIFY(std::abs(place - 60.5) < 0.005);
        // A resized view keeps the place.
        narrow.resize(900, 400);
        QTRY_COMPARE(narrow.width(), 900);
        QCOMPARE(narrow.ScrollTop(), offset);
        QVERIFY(std::abs(PlaceAtTop(narrow, kLong) - place) < 0.005);
        narrow.resize(500, 400);
        QTRY_COMPARE(narrow.width(), 500);
        QCOMPARE(narrow.ScrollTop(), offset);
    }

    // Auto-scroll's steps of one offset move both views steadily down: by less than a pixel
    // each where the pages are narrowed to the width, by more where they are widened.
    for (CPdfBookView* view : {&narrow, &wide}) {
        const QScrollBar* bar = view->verticalScrollBar();
        view->ScrollTo(stored);
        const int start = bar->value();
        for (int step = 1; step <= 40; ++step) {
            const int pixel = bar->value();
            view->ScrollBy(1);
            QCOMPARE(view->ScrollTop(), stored + step);
            QVERIFY(bar->value() >= pixel);
        }
        const double scale = view->PageGeometry(60).height() / static_cast<double>(pageHeight);
        QVERIFY2(std::abs(bar->value() - start - 40 * scale) <= 1,
                 qPrintable(QStringLiteral("%1 pixels at %2").arg(bar->value() - start).arg(scale)));
    }
}

void PdfBookViewTest::zoom_keepsTheProportionAtTheTop()
{
    CPdfBookView view;
    Show(view);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(view.PageGeometry(6).top());
    const int before = view.ScrollHeight();
    view.SetZoom(1.45);
    QVERIFY(view.ScrollHeight() > before * 1.4);
    // Page 7 still stands at the top, to within the rounding of the pages' sizes.
    QVERIFY2(std::abs(bar->value() - view.PageGeometry(6).top()) <= kPages,
             qPrintable(QStringLiteral("%1 against %2").arg(bar->value()).arg(view.PageGeometry(6).top())));
}

void PdfBookViewTest::keysAndWheel_scroll()
{
    CPdfBookView view;
    Show(view);
    const QScrollBar* bar = view.verticalScrollBar();
    const int page = view.viewport()->height();
    const int end = bar->maximum();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int top;
    } steps[] = {{Qt::Key_Space, {}, page}, {Qt::Key_PageDown, {}, 2 * page}, {Qt::Key_Down, {}, 2 * page + 20}, {Qt::Key_Space, Qt::ShiftModifier, page + 20}, {Qt::Key_End, {}, end}, {Qt::Key_PageUp, {}, end - page}, {Qt::Key_Home, {}, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(&view, step.key, step.modifiers);
        QCOMPARE(bar->value(), step.top);
    }
    // The wheel scrolls too.
    QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QVERIFY(bar->value() > 0);
    QVERIFY(view.ScrollTop() > 0);
}

void PdfBookViewTest::find_countsMarksAndMovesBetweenMatches()
{
    CPdfBookView view;
    Show(view);
    using Result = CPdfBookView::FindResult;
    const auto same = [](const Result& a, const Result& b) { return a.active == b.active && a.count == b.count; };
    const auto activeInView = [&](int page) {
        const QRect shown(0, view.verticalScrollBar()->value(), view.viewport()->width(), view.viewport()->height());
        return view.PageGeometry(page).intersects(shown);
    };

    // "lantern" lies on pages 1, 2, 4, 5, 7 and 8; "Lantern" with its case on 2, 5 and 8.
    QVERIFY(same(view.FindText(QStringLiteral("lantern"), false, false), {1, 6}));
    QVERIFY(activeInView(0));
    QVERIFY(same(view.FindText(QStringLiteral("lantern"), false, false), {2, 6}));
    QVERIFY(activeInView(1));
    QVERIFY(same(view.FindText(QStringLiteral("lantern"), true, false), {1, 6}));
    QVERIFY(same(view.FindText(QStringLiteral("lantern"), true, false), {6, 6})); // round to the last
    QVERIFY(activeInView(7));
    QVERIFY(same(view.FindText(QStringLiteral("lantern"), false, false), {1, 6}));
    QVERIFY(same(view.FindText(QStringLiteral("Lantern"), false, true), {1, 3}));
    QVERIFY(activeInView(1));

    // The matches are marked on the page.
    const QImage marked = view.viewport()->grab().toImage();
    view.FindText(QString(), false, false);
    const QImage plain = view.viewport()->grab().toImage();
    QVERIFY(marked != plain);

    QVERIFY(same(view.FindText(QStringLiteral("no such words"), false, false), {0, 0}));
    // A new search starts at the page in view.
    view.verticalScrollBar()->setValue(view.PageGeometry(4).top());
    // "page" with its case: 19 lines of every page.
    QVERIFY(same(view.FindText(QStringLiteral("page"), false, true), {4 * 19 + 1, kPages * 19}));
}

void PdfBookViewTest::print_rendersEveryPageOfTheRange()
{
    CPdfBookView view;
    Show(view);
    const struct {
        int from, to, pages;
    } ranges[] = {{0, 0, kPages}, {2, 4, 3}};
    for (const auto& range : ranges) {
        const QString output = m_dir.filePath(QStringLiteral("printed.pdf"));
        {
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output);
            printer.setFromTo(range.from, range.to);
            QVERIFY(view.Print(&printer));
        }
        QPdfDocument printed;
        QCOMPARE(printed.load(output), QPdfDocument::Error::None);
        QCOMPARE(printed.pageCount(), range.pages);
        // Not blank: the page's text is there, drawn.
        const QImage sheet = printed.render(0, QSize(300, 400));
        int dark = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x)
                dark += qGray(sheet.pixel(x, y)) < 128;
        QVERIFY(dark > 100);
    }
}

QTEST_MAIN(PdfBookViewTest)
#include "PdfBookViewTest.moc"
