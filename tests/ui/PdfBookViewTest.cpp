// The PDF view on the real Qt PDF engine: which files it opens, its offsets and height against
// the pages it lays out, zoom, keys, find and print.

#include "reader/PdfBookView.h"
#include "reader/PdfLoad.h"

#include "PdfWriter.h"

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

} // namespace

class PdfBookViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void open_refusesWhatCannotBeShown_data();
    void open_refusesWhatCannotBeShown();
    void height_isThePagesAtTheZoom_data();
    void height_isThePagesAtTheZoom();
    void zoom_keepsTheProportionAtTheTop();
    void keysAndWheel_scroll();
    void find_countsMarksAndMovesBetweenMatches();
    void print_rendersEveryPageOfTheRange();

private:
    // The file locked by qpdf with a user password.
    QByteArray Encrypted(const QByteArray& pdf) const;
    QString Write(const QString& name, const QByteArray& content) const;
    void Show(CPdfBookView& view) const;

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

void PdfBookViewTest::Show(CPdfBookView& view) const
{
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.Open(m_book));
}

void PdfBookViewTest::open_refusesWhatCannotBeShown_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("isPdf"); // by its first bytes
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
    QCOMPARE(CPdfBookView::IsPdfFile(path), isPdf);
    CPdfBookView view;
    QCOMPARE(view.Open(path), opens);
    QCOMPARE(view.IsOpen(), opens);
    if (!opens) {
        QCOMPARE(view.ScrollHeight(), 0);
        view.ScrollTo(100);
        QCOMPARE(view.ScrollTop(), 0);
    }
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
    view.setZoomFactor(zoom);
    Show(view);
    // The height is all pages, spacing and margins: the last page ends a margin above it.
    // The spacing follows every page, the last one too.
    const QRect last = view.PageGeometry(kPages - 1);
    QCOMPARE(last.bottom() + 1 + view.pageSpacing() + view.documentMargins().bottom(), view.ScrollHeight());
    const double pixelsPerPoint = view.logicalDpiY() / 72.0 * zoom;
    QVERIFY(std::abs(last.height() - PdfWriter::kPageHeight * pixelsPerPoint) <= 1);
    QCOMPARE(view.PageGeometry(1).top(), view.PageGeometry(0).bottom() + 1 + view.pageSpacing());

    // Offsets read back as set, the end of the pages stopping them; a step is one pixel.
    const int end = view.ScrollHeight() - view.viewport()->height();
    view.ScrollTo(777);
    QCOMPARE(view.ScrollTop(), 777);
    view.ScrollBy(1);
    QCOMPARE(view.ScrollTop(), 778);
    view.ScrollTo(end + 500);
    QCOMPARE(view.ScrollTop(), end);
    view.ScrollBy(1);
    QCOMPARE(view.ScrollTop(), end);
}

void PdfBookViewTest::zoom_keepsTheProportionAtTheTop()
{
    CPdfBookView view;
    Show(view);
    view.ScrollTo(view.PageGeometry(6).top());
    const int before = view.ScrollHeight();
    view.SetZoom(1.45);
    QVERIFY(view.ScrollHeight() > before * 1.4);
    // Page 7 still stands at the top, to within the rounding of the pages' sizes.
    QVERIFY2(std::abs(view.ScrollTop() - view.PageGeometry(6).top()) <= kPages,
             qPrintable(QStringLiteral("%1 against %2").arg(view.ScrollTop()).arg(view.PageGeometry(6).top())));
}

void PdfBookViewTest::keysAndWheel_scroll()
{
    CPdfBookView view;
    Show(view);
    const int page = view.viewport()->height();
    const int end = view.ScrollHeight() - page;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int top;
    } steps[] = {{Qt::Key_Space, {}, page}, {Qt::Key_PageDown, {}, 2 * page}, {Qt::Key_Down, {}, 2 * page + 20}, {Qt::Key_Space, Qt::ShiftModifier, page + 20}, {Qt::Key_End, {}, end}, {Qt::Key_PageUp, {}, end - page}, {Qt::Key_Home, {}, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(&view, step.key, step.modifiers);
        QCOMPARE(view.ScrollTop(), step.top);
    }
    // The wheel scrolls too.
    QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QVERIFY(view.ScrollTop() > 0);
}

void PdfBookViewTest::find_countsMarksAndMovesBetweenMatches()
{
    CPdfBookView view;
    Show(view);
    using Result = CPdfBookView::FindResult;
    const auto same = [](const Result& a, const Result& b) { return a.active == b.active && a.count == b.count; };
    const auto activeInView = [&](int page) {
        const QRect shown(0, view.ScrollTop(), view.viewport()->width(), view.viewport()->height());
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
    view.ScrollTo(view.PageGeometry(4).top());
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
