// The book view's loading, scrolling, zoom, find, print preview and PDF on the real engine.

#include "tests/support/Checked.h"
#include "ExplorerFixture.h"

#include "reader/Explorer1.h"
#include "reader/FindWindow.h"
#include "reader/PdfBookView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>

class ExplorerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void completesEachDocumentOnce();
    void scrolling_data();
    void scrolling();
    void followsScrollingByOthers();
    void heightInCssPixelsAtEveryZoom();
    void pdfShowsInThePdfView();
    void findBox();
    void printPreviewShowsTheBook();
    void sampleEssay_dropCapOpensTheFirstParagraph();

private:
    // What the page itself says: [scrollTop, scrollHeight, clientHeight, devicePixelRatio].
    QVariantList PageMeasures();
    double PageTop();

    BooksFolder m_folder;
    std::unique_ptr<CExplorer1> m_explorer;
};

void ExplorerTest::initTestCase()
{
    for (const char* fixture : {"other.html", "sentinel.html", "scroll.html", "find.html", "tiny.pdf"})
        FX_CHECKED(m_folder.Copy(QString::fromLatin1(fixture)));
    m_explorer = std::make_unique<CExplorer1>(m_folder.Books());
    m_explorer->resize(800, 600);
    m_explorer->show();
}

void ExplorerTest::cleanupTestCase()
{
    m_explorer.reset();
}

QVariantList ExplorerTest::PageMeasures()
{
    return RunJs(m_explorer->View()->page(),
                 QStringLiteral("(function () { var e = document.scrollingElement;"
                                " return [e.scrollTop, e.scrollHeight, e.clientHeight, window.devicePixelRatio]; })()"))
        .toList();
}

double ExplorerTest::PageTop()
{
    return PageMeasures().value(0).toDouble();
}

void ExplorerTest::completesEachDocumentOnce()
{
    // The reader shows the view only at its first layout: a view never shown loads too.
    CExplorer1 hidden(m_folder.Books());
    QVERIFY(!hidden.Document());
    QVERIFY(LoadBook(hidden, m_folder.Book(QStringLiteral("other.html"))));
    QVERIFY(hidden.Document());
    QVERIFY(hidden.Body());

    // The reader counts completions: the loading page, then the book.
    QSignalSpy completed(m_explorer.get(), &CExplorer1::DocumentComplete);
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("other.html"))));
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("sentinel.html"))));
    QCOMPARE(completed.size(), 2);
    // Its first line is found although nothing scrolls it: Mark && Exit at once stores it.
    QTRY_VERIFY(!m_explorer->Anchor().empty());

    // A file that is not there is refused at once: nothing loads, nothing completes.
    QSignalSpy refused(m_explorer.get(), &CExplorer1::NavigateError);
    m_explorer->Navigate(m_folder.Book(QStringLiteral("missing.html")));
    QVERIFY(refused.wait());
    QCOMPARE(completed.size(), 2);
    QCOMPARE(m_explorer->View()->url().fileName(), QStringLiteral("sentinel.html"));
}

void ExplorerTest::scrolling_data()
{
    QTest::addColumn<int>("level");
    for (int level = 0; level <= 4; ++level)
        QTest::addRow("zoom %g", CExplorer1::kZoomFactors[level]) << level;
}

void ExplorerTest::scrolling()
{
    QFETCH(int, level);
    // The zoom is chosen before the book loads and holds for it.
    m_explorer->SetZoomLevel(level);
    QCOMPARE(m_explorer->ZoomLevel(), level);
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("scroll.html"))));
    const double zoom = CExplorer1::kZoomFactors[level];
    QVERIFY(std::abs(PageMeasures().value(3).toDouble() / m_explorer->View()->devicePixelRatioF() - zoom) < 0.001);
    QCOMPARE(m_explorer->ScrollTop(), 0);

    // An offset reads back at once and stays once the engine has moved there, although the
    // engine can only stand on whole device pixels.
    // The page is asked after the scroll was sent: without animation the view is there.
    m_explorer->ScrollTo(1234);
    QCOMPARE(m_explorer->ScrollTop(), 1234);
    QVERIFY(std::abs(PageTop() - 1234) * zoom < 1.01);
    QCOMPARE(m_explorer->ScrollTop(), 1234);

    // One pixel at a time, each step exactly one, whether or not the engine has caught up.
    for (int step = 1; step <= 12; ++step) {
        m_explorer->ScrollBy(1);
        QCOMPARE(m_explorer->ScrollTop(), 1234 + step);
        if (step % 3 == 0)
            QTRY_VERIFY(std::abs(PageTop() - (1234 + step)) * zoom < 1.01);
    }
    QCOMPARE(m_explorer->ScrollTop(), 1246);

    // The end of the content stops it.
    m_explorer->ScrollTo(10000000);
    const QVariantList page = PageMeasures();
    const int end = page.value(1).toInt() - page.value(2).toInt();
    QTRY_COMPARE(m_explorer->ScrollTop(), end);
    m_explorer->ScrollBy(1);
    QCOMPARE(m_explorer->ScrollTop(), end);
    QTest::qWait(50); // the step's answer comes back; the end stays
    QCOMPARE(m_explorer->ScrollTop(), end);
    m_explorer->ScrollTo(-5);
    QCOMPARE(m_explorer->ScrollTop(), 0);
    QTRY_COMPARE(PageTop(), 0.0);
}

void ExplorerTest::followsScrollingByOthers()
{
    m_explorer->SetZoomLevel(1);
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("scroll.html"))));
    // The book's own script, or the user's keys, move the view: the offset follows.
    RunJs(m_explorer->View()->page(), QStringLiteral("window.scrollTo({top: 3000, behavior: 'instant'})"));
    QTRY_COMPARE(m_explorer->ScrollTop(), 3000);
    QTest::keyClick(m_explorer->View()->focusProxy(), Qt::Key_End);
    QTRY_VERIFY(PageTop() > 30000);
    QTRY_COMPARE(m_explorer->ScrollTop(), qRound(PageTop()));
    // And stepping goes on from there.
    m_explorer->ScrollTo(3000);
    m_explorer->ScrollBy(1);
    QTRY_VERIFY(std::abs(PageTop() - 3001) * 0.9 < 1.01);
    QCOMPARE(m_explorer->ScrollTop(), 3001);
}

void ExplorerTest::heightInCssPixelsAtEveryZoom()
{
    m_explorer->SetZoomLevel(CExplorer1::kMediumZoomLevel);
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("scroll.html"))));
    const int medium = m_explorer->ScrollHeight();
    QCOMPARE(medium, PageMeasures().value(1).toInt());

    // A larger text wraps into more lines: a greater height in CSS pixels, not the old one
    // scaled to device pixels.
    QSignalSpy changed(m_explorer.get(), &CExplorer1::ScrollMetricsChanged);
    m_explorer->SetZoomLevel(4);
    QTRY_VERIFY(!changed.isEmpty());
    const int largest = m_explorer->ScrollHeight();
    QCOMPARE(largest, PageMeasures().value(1).toInt());
    QVERIFY2(largest > medium, qPrintable(QStringLiteral("%1 <= %2").arg(largest).arg(medium)));
    QVERIFY(largest != qRound(medium * CExplorer1::kZoomFactors[4]));
    // The engine's later reports keep it so.
    QTest::qWait(200);
    QCOMPARE(m_explorer->ScrollHeight(), largest);

    // An offset taken at one size survives a change of size.
    m_explorer->ScrollTo(2000);
    QTRY_VERIFY(std::abs(PageTop() - 2000) * 1.45 < 1.01);
    m_explorer->SetZoomLevel(0);
    QTRY_COMPARE(m_explorer->ScrollHeight(), PageMeasures().value(1).toInt());
    QCOMPARE(m_explorer->ScrollTop(), 2000);
}

void ExplorerTest::pdfShowsInThePdfView()
{
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("other.html"))));
    QSignalSpy completed(m_explorer.get(), &CExplorer1::DocumentComplete);
    m_explorer->Navigate(m_folder.Book(QStringLiteral("tiny.pdf")));
    QTRY_COMPARE(completed.size(), 1);
    CPdfBookView* pdf = m_explorer->PdfView();
    QVERIFY(pdf);
    QVERIFY(pdf->isVisible());
    // The engine's view and page, which showed the page before, go with it.
    QTRY_VERIFY(!m_explorer->View());
    QTRY_VERIFY(m_explorer->findChildren<QWebEngineView*>().isEmpty());
    QTRY_VERIFY(m_explorer->findChildren<QWebEnginePage*>().isEmpty());
    QVERIFY(m_explorer->Document());
    QVERIFY(m_explorer->Body());
    QCOMPARE(m_explorer->ScrollHeight(), pdf->ScrollHeight());
    QVERIFY(m_explorer->ScrollHeight() > 0);

    // The page, white with its dark text, on the view's own ground.
    const auto drawn = [pdf] {
        const QImage picture = pdf->viewport()->grab().toImage();
        int white = 0;
        int ink = 0;
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2) {
                const QColor colour = picture.pixelColor(x, y);
                if (colour == Qt::white)
                    ++white;
                else if (colour.lightness() < 60 && colour.saturation() < 30)
                    ++ink;
            }
        }
        return white > 1000 && ink > 20;
    };
    QTRY_VERIFY_WITH_TIMEOUT(drawn(), 20000);

    // The next HTML book shows in the engine again.
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("scroll.html"))));
    QVERIFY(!m_explorer->PdfView());
    QVERIFY(m_explorer->View()->isVisible());
    QVERIFY(!pdf->isVisible());
}

void ExplorerTest::findBox()
{
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("find.html"))));
    m_explorer->Find();
    auto* box = m_explorer->findChild<CFindWindow*>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(box->isWindow());
    auto* what = box->findChild<QLineEdit*>();
    auto* matchCase = box->findChild<QCheckBox*>();
    QLabel* result = nullptr;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->buddy())
            result = label;
    QVERIFY(what && matchCase && result);
    const auto button = [box](const QString& text) {
        for (QPushButton* candidate : box->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return static_cast<QPushButton*>(nullptr);
    };

    QTest::keyClicks(what, QStringLiteral("apple"));
    QTRY_COMPARE(result->text(), QStringLiteral("1 of 3 matches"));
    button(QStringLiteral("&Next"))->click();
    QTRY_COMPARE(result->text(), QStringLiteral("2 of 3 matches"));
    button(QStringLiteral("&Previous"))->click();
    QTRY_COMPARE(result->text(), QStringLiteral("1 of 3 matches"));
    matchCase->setChecked(true);
    QTRY_VERIFY(result->text().endsWith(QLatin1String(" of 2 matches")));
    QTest::keyClicks(what, QStringLiteral("s"));
    QTRY_COMPARE(result->text(), QStringLiteral("No matches"));

    QTest::keyClick(what, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    // Opening again brings back the same box.
    m_explorer->Find();
    QCOMPARE(m_explorer->findChildren<CFindWindow*>().size(), 1);
    QVERIFY(box->isVisible());
    box->close();
}

void ExplorerTest::printPreviewShowsTheBook()
{
    QVERIFY(LoadBook(*m_explorer, m_folder.Book(QStringLiteral("scroll.html"))));
    int pages = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        auto* preview = dialog ? dialog->findChild<QPrintPreviewWidget*>() : nullptr;
        if (preview && preview->pageCount() > 0) {
            pages = preview->pageCount();
            dialog->reject();
        }
    });
    watch.start(100);
    QTimer::singleShot(30000, this, [] { // never leave the test hanging on the dialog
        if (auto* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    m_explorer->PrintPreview();
    QVERIFY2(pages > 1, qPrintable(QString::number(pages))); // a long book fills several pages
}

// The essay's large first letter belongs to its text, not to the author line above it.
void ExplorerTest::sampleEssay_dropCapOpensTheFirstParagraph()
{
    const QString books = QStringLiteral(FOLIONEX_SAMPLE_BOOKS);
    CExplorer1 sample(books);
    QVERIFY(LoadBook(sample, books + QStringLiteral("Essays/Ada Quill - On Walking Slowly.htm")));
    const QString dropCapped = RunJs(sample.View()->page(), QStringLiteral(
                                                                "(function () { var rule = Array.from(document.styleSheets[0].cssRules).find("
                                                                "  function (r) { return r.selectorText && r.selectorText.indexOf('::first-letter') >= 0; });"
                                                                " if (!rule) return 'no drop cap';"
                                                                " var marked = document.querySelectorAll(rule.selectorText.replace('::first-letter', ''));"
                                                                " var first = document.querySelector('p:not(.author)');"
                                                                " return Array.from(marked).map(function (e) { return e === first ? 'first paragraph' : e.outerHTML.slice(0, 40); })"
                                                                "  .join(' | '); })()"))
                                   .toString();
    QCOMPARE(dropCapped, QStringLiteral("first paragraph"));
}

QTEST_MAIN(ExplorerTest)
#include "ExplorerTest.moc"
