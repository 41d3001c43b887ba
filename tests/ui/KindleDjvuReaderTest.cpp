// Kindle and DjVu books in the book view and the reader: a MOBI or a KF8 book (AZW3) as one
// document on the real web engine, with its picture, style and inner links; a DjVu as pages
// drawn when they come into view, found through its text layer; all keeping their place as
// every book does, and refused at once when locked or damaged.

#include "ExplorerFixture.h"
#include "tests/support/ScopedConfigHome.h"

#include "tests/support/ReaderBook.h"
#include "catalog/ReadingMath.h"
#include "platform/MessageBox.h"
#include "reader/BookSchemeHandler.h"
#include "reader/DjvuBookView.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "tests/support/Polling.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <memory>
#include <utility>

namespace {

const QString kVolume = QStringLiteral("Volume");
const QString kMobi = QStringLiteral("Ada Quill - The Lighthouse Keeper.mobi");
const QString kLongMobi = QStringLiteral("Ada Quill - The Long Lighthouse.mobi");
const QString kLockedMobi = QStringLiteral("Ada Quill - Locked.azw");
const QString kAzw3 = QStringLiteral("Ada Quill - The Lighthouse Keeper.azw3");
const QString kLongAzw3 = QStringLiteral("Ada Quill - The Long Lighthouse.azw3");
const QString kBrokenAzw3 = QStringLiteral("Ada Quill - Broken.azw3");
const QString kDjvu = QStringLiteral("Old Press - Lanterns.djvu");
const QString kLongDjvu = QStringLiteral("Old Press - Harbour Lights.djvu");
const QString kPlainDjvu = QStringLiteral("Old Press - Without Text.djvu");
const QString kBrokenDjvu = QStringLiteral("Old Press - Broken.djvu");
const QString kHugeDjvu = QStringLiteral("Old Press - Wall Map.djvu");

} // namespace

class KindleDjvuReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void kindle_showsTheBookWithItsPictureStyleAndLinks_data();
    void kindle_showsTheBookWithItsPictureStyleAndLinks();
    void djvu_drawsPagesAsTheyComeIntoView();
    void djvu_findsTheTextLayer();
    void djvu_keepsItsPlaceAtAnotherWidthAndTextSize();

    void markAndExit_reopensAtTheSameOffset_data();
    void markAndExit_reopensAtTheSameOffset();
    void refusedBook_cannotLoadAtOnce_data();
    void refusedBook_cannotLoadAtOnce();

private:
    QString Path(const QString& name) const { return m_books + kVolume + QLatin1Char('/') + name; }
    // Shows the reader for a book until it has loaded; book takes the state it gives back.
    std::unique_ptr<CHTMLdlg> Open(BookToRead& book) const;

    QTemporaryDir m_dir;
    QString m_books;
    std::unique_ptr<ScopedConfigHome> m_config;
};

void KindleDjvuReaderTest::initTestCase()
{
    m_books = m_dir.filePath(QStringLiteral("Books")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_books + kVolume));
    QFile loading(m_books + QStringLiteral("Loading.html"));
    QVERIFY(loading.open(QIODevice::WriteOnly));
    loading.write("<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    const QString kindle = QStringLiteral(FOLIONEX_KINDLE_FIXTURES "/");
    const QString djvu = QStringLiteral(FOLIONEX_DJVU_FIXTURES "/");
    QVERIFY(QFile::copy(kindle + QStringLiteral("book.mobi"), Path(kMobi)));
    QVERIFY(QFile::copy(kindle + QStringLiteral("locked.mobi"), Path(kLockedMobi)));
    QVERIFY(QFile::copy(kindle + QStringLiteral("book.azw3"), Path(kAzw3)));
    // Books long enough to scroll, made by the fixtures' generators.
    for (const auto& [generator, book] : {std::pair(QStringLiteral("make_mobi.py"), kLongMobi), std::pair(QStringLiteral("make_azw3.py"), kLongAzw3)}) {
        QCOMPARE(QProcess::execute(QStringLiteral("python3"), {kindle + generator, Path(book), QStringLiteral("--chapters"), QStringLiteral("60")}), 0);
    }
    QFile azw3(kindle + QStringLiteral("book.azw3"));
    QVERIFY(azw3.open(QIODevice::ReadOnly));
    QFile brokenAzw3(Path(kBrokenAzw3));
    QVERIFY(brokenAzw3.open(QIODevice::WriteOnly));
    brokenAzw3.write(azw3.read(azw3.size() / 2));
    QVERIFY(QFile::copy(djvu + QStringLiteral("book.djvu"), Path(kDjvu)));
    QVERIFY(QFile::copy(djvu + QStringLiteral("long.djvu"), Path(kLongDjvu)));
    QVERIFY(QFile::copy(djvu + QStringLiteral("plain.djvu"), Path(kPlainDjvu)));
    QVERIFY(QFile::copy(djvu + QStringLiteral("huge.djvu"), Path(kHugeDjvu)));
    QFile source(djvu + QStringLiteral("book.djvu"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QFile broken(Path(kBrokenDjvu));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(source.read(200));
    CBookOpening::s_nOpenBookMs = 800;
    CBookOpening::s_nLoadWatchdogMs = Scaled(CBookOpening::s_nLoadWatchdogMs);
}

void KindleDjvuReaderTest::init()
{
    m_config = std::make_unique<ScopedConfigHome>();
    MessageBox::ClearAsked();
}

std::unique_ptr<CHTMLdlg> KindleDjvuReaderTest::Open(BookToRead& book) const
{
    auto reader = std::make_unique<CHTMLdlg>(nullptr, book, m_books.toStdString());
    TakeStateWhenClosed(*reader, book);
    reader->show();
    if (!WaitFor([&] { return reader->IsLoaded() && reader->isEnabled() && reader->Browser()->Body(); }))
        return nullptr;
    return reader;
}

void KindleDjvuReaderTest::kindle_showsTheBookWithItsPictureStyleAndLinks_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("headingColour");
    QTest::newRow("mobi") << kMobi << QStringLiteral("rgb(0, 0, 0)");
    // A KF8 book's style sheet, a flow of its own, colours its headings.
    QTest::newRow("azw3") << kAzw3 << QStringLiteral("rgb(31, 78, 121)");
}

void KindleDjvuReaderTest::kindle_showsTheBookWithItsPictureStyleAndLinks()
{
    QFETCH(QString, book);
    QFETCH(QString, headingColour);
    CExplorer1 explorer(m_books);
    explorer.resize(800, 400);
    explorer.show();
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    explorer.Navigate(Path(book));
    QVERIFY(WaitFor([&] {
        return !completed.isEmpty() && explorer.View()->url().scheme() == QLatin1String(CBookSchemeHandler::kScheme);
    }));
    QWebEnginePage* page = explorer.View()->page();
    QCOMPARE(RunJs(page, QStringLiteral("Array.from(document.querySelectorAll('h1, h2'), e => e.textContent).join('|')")).toString(),
             QStringLiteral("The Lighthouse Keeper|Chapter One|Chapter Two"));
    QCOMPARE(RunJs(page, QStringLiteral("document.title")).toString(), QStringLiteral("The Lighthouse Keeper"));
    // The picture comes from the book.
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, QStringLiteral("document.querySelector('img').naturalWidth")).toInt(), 48, kEngineMs);
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, QStringLiteral("getComputedStyle(document.querySelector('h2')).color")).toString(), headingColour,
                              kEngineMs);
    QCOMPARE(RunJs(page, QStringLiteral("getComputedStyle(document.querySelector('p')).color")).toString(), QStringLiteral("rgb(0, 0, 0)"));

    // A click on a link brings its place to the top: the contents' link to chapter two, then
    // a line of chapter two back to the lamp in the middle of chapter one.
    RunJs(page, QStringLiteral("document.body.style.paddingBottom = '3000px'"));
    QTRY_VERIFY_WITH_TIMEOUT(explorer.ScrollHeight() > 3000, kEngineMs);
    // The element a link names; its text as shown (a part's section starts with its style
    // sheet), or the next element's where it is an empty anchor.
    const QString named = QStringLiteral("document.getElementById(document.getElementById('link%1').getAttribute('href').slice(1))");
    const QString text = QStringLiteral("(function (t) { return (t.innerText.trim() ? t : t.nextElementSibling).innerText.trim(); })(%1)");
    for (const auto& [link, start] : {std::pair(1, QStringLiteral("Chapter Two")), std::pair(2, QStringLiteral("The lamp was bright"))}) {
        RunJs(page, QStringLiteral("document.querySelectorAll('p a')[%1].id = 'link%1'").arg(link));
        QVERIFY(RunJs(page, text.arg(named.arg(link))).toString().startsWith(start));
        ClickElement(explorer, QStringLiteral("link%1").arg(link));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(RunJs(page, named.arg(link) + QStringLiteral(".getBoundingClientRect().top")).toDouble()) <= 1,
                                 kEngineMs);
    }
}

void KindleDjvuReaderTest::djvu_drawsPagesAsTheyComeIntoView()
{
    CExplorer1 explorer(m_books);
    explorer.resize(600, 400);
    explorer.show();
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    explorer.Navigate(Path(kLongDjvu));
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kEngineMs);
    CDjvuBookView* djvu = explorer.DjvuView();
    QVERIFY(djvu);
    QVERIFY(djvu->isVisible());
    QTRY_VERIFY(!explorer.View());
    // The widest page fills the width at the middle text size.
    QVERIFY(std::abs(djvu->PageGeometry(0).width() - djvu->viewport()->width()) < 20);
    QCOMPARE(djvu->horizontalScrollBar()->maximum(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(djvu->DrawnPages() >= 1, kEngineMs);
    QCOMPARE(djvu->DrawnPages(), 1);
    const QImage top = djvu->grab().toImage();
    // The first page's blue band, drawn where it lies.
    const QColor band = top.pixelColor(djvu->PageGeometry(0).center().x(), djvu->PageGeometry(0).top() + 130 * djvu->PageGeometry(0).height() / 800);
    QVERIFY2(band.blue() > band.red() + 60, qPrintable(band.name()));

    explorer.ScrollTo(explorer.ScrollHeight());
    QVERIFY(explorer.ScrollTop() > explorer.ScrollHeight() / 2);
    djvu->grab(); // paints the view where it now stands
    // The last pages are drawn and the first let go: never the whole book at once.
    QVERIFY(djvu->DrawnPages() >= 1);
    QVERIFY(djvu->DrawnPages() <= 3);
}

void KindleDjvuReaderTest::djvu_findsTheTextLayer()
{
    CExplorer1 explorer(m_books);
    explorer.resize(600, 400);
    explorer.show();
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    explorer.Navigate(Path(kDjvu));
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kEngineMs);
    CDjvuBookView* djvu = explorer.DjvuView();
    QVERIFY(djvu);
    using Result = CPagedView::FindResult;
    const auto same = [](Result a, Result b) { return a.active == b.active && a.count == b.count; };
    // "Lantern" on the first page, "lantern" on the second.
    QVERIFY(same(djvu->FindText(QStringLiteral("lantern"), false, false), Result{1, 2}));
    QVERIFY(same(djvu->FindText(QStringLiteral("lantern"), false, false), Result{2, 2}));
    QVERIFY(djvu->verticalScrollBar()->value() > 0); // the second page's match brought into view
    QVERIFY(same(djvu->FindText(QStringLiteral("lantern"), false, true), Result{1, 1}));
    QVERIFY(same(djvu->FindText(QStringLiteral("Lantern shines"), false, true), Result{1, 1}));
    QVERIFY(same(djvu->FindText(QStringLiteral("ocean"), false, false), Result{0, 0}));

    completed.clear();
    explorer.Navigate(Path(kPlainDjvu));
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kEngineMs);
    QVERIFY(same(explorer.DjvuView()->FindText(QStringLiteral("Lantern"), false, false), Result{0, 0}));
}

void KindleDjvuReaderTest::djvu_keepsItsPlaceAtAnotherWidthAndTextSize()
{
    CExplorer1 explorer(m_books);
    explorer.resize(600, 400);
    explorer.show();
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    explorer.Navigate(Path(kLongDjvu));
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kEngineMs);
    const int height = explorer.ScrollHeight();
    explorer.ScrollTo(3001);
    QCOMPARE(explorer.ScrollTop(), 3001);
    // Another width fits the pages again; the offsets stay those of the pages themselves.
    explorer.resize(900, 400);
    QTRY_COMPARE_WITH_TIMEOUT(explorer.DjvuView()->viewport()->width() > 800, true, kEngineMs);
    QCOMPARE(explorer.ScrollTop(), 3001);
    QCOMPARE(explorer.ScrollHeight(), height);
    QCOMPARE(explorer.DjvuView()->horizontalScrollBar()->maximum(), 0); // the pages fit the new width
    // Another text size keeps the same part of the book at the top.
    explorer.SetZoomLevel(kMediumTextSize + 1);
    const double ratio = static_cast<double>(explorer.ScrollHeight()) / height;
    QVERIFY(std::abs(ratio - kTextSizeZoomFactors[kMediumTextSize + 1]) < 0.01);
    QVERIFY(std::abs(explorer.ScrollTop() - 3001 * ratio) <= 2);
}

void KindleDjvuReaderTest::markAndExit_reopensAtTheSameOffset_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("mobi") << kLongMobi;
    QTest::newRow("azw3") << kLongAzw3;
    QTest::newRow("djvu") << kLongDjvu;
}

void KindleDjvuReaderTest::markAndExit_reopensAtTheSameOffset()
{
    QFETCH(QString, book);
    BookToRead opened = BookIn(m_books.toStdString(), kVolume.toStdString(), book.toStdString());
    opened.state.textSize = 3;
    {
        auto reader = Open(opened);
        QVERIFY(reader);
        reader->ScrollToPosition(4000);
        QTRY_COMPARE_WITH_TIMEOUT(reader->Browser()->ScrollTop(), 4000, kEngineMs);
        int height = 0;
        QCOMPARE(reader->GetScrollPosition(height), 4000);
        QVERIFY(height > 8000);
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        reader->accept();
        QVERIFY(!reader->isVisible());
        QCOMPARE(opened.state.offset, 4000);
        QCOMPARE(opened.state.progress.isReading, 1);
        QCOMPARE(opened.state.progress.percent, PercentOfPosition(4000, height));
    }
    auto reader = Open(opened);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->ZoomLevel(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(reader->Browser()->ScrollTop(), 4000, kEngineMs);
    reader->accept();
}

void KindleDjvuReaderTest::refusedBook_cannotLoadAtOnce_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("Kindle book locked by DRM") << kLockedMobi;
    QTest::newRow("KF8 book cut short") << kBrokenAzw3;
    QTest::newRow("damaged DjVu") << kBrokenDjvu;
    // 400 inches square: over 256 MiB to draw at the largest text size.
    QTest::newRow("DjVu page too large to draw") << kHugeDjvu;
}

void KindleDjvuReaderTest::refusedBook_cannotLoadAtOnce()
{
    QFETCH(QString, book);
    BookToRead opened = BookIn(m_books.toStdString(), kVolume.toStdString(), book.toStdString());
    opened.state.progress.isReading = 1;
    opened.state.offset = 1234;
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    CHTMLdlg reader(nullptr, opened, m_books.toStdString());
    TakeStateWhenClosed(reader, opened);
    QElapsedTimer clock;
    clock.start();
    reader.show();
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isVisible(), kEngineMs);
    QVERIFY(clock.elapsed() < Scaled(5000)); // long before the load watchdog
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Cannot Load this Book!!!")));
    QCOMPARE(opened.state.offset, 1234);
}

int main(int argc, char** argv)
{
    CBookSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    KindleDjvuReaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KindleDjvuReaderTest.moc"
