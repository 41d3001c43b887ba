// EPUB, FictionBook, comic and plain-text books on the real web engine: the generated
// document in the book view with its pictures, scoped style sheets and inner links, what a
// book's page can reach, and the reader keeping the place of such books as it does for HTML.

#include "ExplorerFixture.h"
#include "tests/support/ReaderBook.h"
#include "tests/support/ScopedConfigHome.h"

#include "reader/BookSchemeHandler.h"
#include "reader/Explorer1.h"
#include "reader/FindWindow.h"
#include "reader/HTMLdlg.h"

#include "platform/MessageBox.h"
#include "catalog/ReadingMath.h"
#include "tests/support/BookFixtures.h"
#include "tests/support/Polling.h"
#include "tests/support/ZipFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QPrinter>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Names of the files that initTestCase writes below Books/Volume. The data rows pass these names
// on, so a book added here also has to be written there before a test can open it.
const QString kVolume = QStringLiteral("Volume");
const QString kEpub = QStringLiteral("Jane Doe - Small Book.epub");
const QString kLongEpub = QStringLiteral("Jane Doe - Long Book.epub");
const QString kLongText = QStringLiteral("Jane Doe - Long Text.txt");
const QString kBrokenEpub = QStringLiteral("Jane Doe - Broken Book.epub");
const QString kRepeatedEpub = QStringLiteral("Jane Doe - Repeated Book.epub");
const QString kOnceEpub = QStringLiteral("Jane Doe - Once Book.epub");
const QString kLargeEpub = QStringLiteral("Jane Doe - Large Book.epub");
const QString kWideEpub = QStringLiteral("Jane Doe - Wide Book.epub");
const QString kWideText = QStringLiteral("Jane Doe - Wide Text.txt");
const QString kFb2 = QStringLiteral("Jane Doe - Small Story.fb2");
const QString kLongFb2 = QStringLiteral("Jane Doe - Long Story.fb2.zip");
const QString kComic = QStringLiteral("Jane Doe - Small Comic.cbz");
const QString kLongComic = QStringLiteral("Jane Doe - Long Comic.cbt");
const QString kBrokenFb2 = QStringLiteral("Jane Doe - Broken Story.fb2");
const QString kBrokenComic = QStringLiteral("Jane Doe - Broken Comic.cb7");

// Awaits a promise in the page and gives its outcome as text.
QString Await(QWebEnginePage* page, const QString& promise)
{
    // The old outcome is cleared first, or the poll below would take the answer of an earlier
    // promise. Success is stored through String(), so even an undefined result ends the wait, and
    // a rejection comes back as text that starts with "error: ". If the wait runs out, the caller
    // gets an empty string.
    RunJs(page, QStringLiteral("window.fxDone = undefined; (%1).then(v => window.fxDone = String(v), e => window.fxDone = 'error: ' + e)").arg(promise));
    QVariant result;
    WaitFor([&] { return (result = RunJs(page, QStringLiteral("window.fxDone"))).isValid(); });
    return result.toString();
}

// Encodes a picture of one flat colour in memory. The default width of 40 is what the tests look
// for in naturalWidth, and the default shape of 40 by 30 is what the wide book's picture is
// measured against.
std::string Png(const QColor& colour, const QSize& size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The number at the start makes each paragraph recognisable: ParagraphAtTop reads it back from the
// page to tell which part of a book is in view.
QByteArray Sentences(int paragraph)
{
    return "Paragraph " + QByteArray::number(paragraph)
           + ". The rain went on all night, and the reader went on with it, page after page, until the candle was"
             " short and the story was long, and neither of them seemed to mind at all, not even a little.";
}

// Thirty chapters of numbered paragraphs, so that width and text size change the height.
ZipEntries LongEpub()
{
    std::string manifest, spine;
    ZipEntries entries = {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", ContainerXml("content.opf")}};
    // Runs on across the chapters, so the 30 x 12 paragraphs are numbered 0 to 359 without
    // repeats; chapter 1 starts at paragraph 12. Starting again in each chapter would give double
    // ids and make ParagraphAtTop ambiguous.
    int paragraph = 0;
    for (int c = 0; c < 30; ++c) {
        const std::string name = "c" + std::to_string(c) + ".xhtml";
        manifest += "<item id=\"c" + std::to_string(c) + "\" href=\"" + name + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"c" + std::to_string(c) + "\"/>";
        std::string body = "<h2>Chapter " + std::to_string(c) + "</h2>";
        for (int p = 0; p < 12; ++p, ++paragraph)
            body += "<p id=\"p" + std::to_string(paragraph) + "\">" + Sentences(paragraph).repeated(3).toStdString() + "</p>";
        entries.push_back({name, Chapter("Chapter", "<link rel=\"stylesheet\" href=\"book.css\"/>", body)});
    }
    entries.push_back({"book.css", "body { font: 16px serif; margin: 8px } p { margin: 0 0 1em }"});
    // Manifest and spine were filled in the same loop, so each chapter file is both declared and
    // put in reading order; the style sheet is declared only.
    entries.push_back({"content.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>"
                                          + manifest + "<item id=\"css\" href=\"book.css\" media-type=\"text/css\"/></manifest><spine>"
                                          + spine + "</spine></package>"});
    return entries;
}

// The long book's paragraphs as a FictionBook of thirty sections.
std::string LongFb2()
{
    std::string body;
    // Counts as in LongEpub, so the same number stands for the same text in both books.
    int paragraph = 0;
    for (int c = 0; c < 30; ++c) {
        body += "<section><title><p>Chapter " + std::to_string(c) + "</p></title>";
        for (int p = 0; p < 12; ++p, ++paragraph)
            body += "<p>" + Sentences(paragraph).repeated(3).toStdString() + "</p>";
        body += "</section>";
    }
    return Fb2(body);
}

// Pages of a comic, each of its own shade, named so that only a natural order is right.
ArchiveFiles ComicPages(int count, const QSize& size)
{
    ArchiveFiles pages;
    // Added from the last page to the first, so the archive's own order is wrong. Sorting the
    // names as plain text is wrong too, since page10 comes before page2. The red value is 5 times
    // the page number: 5 for page 1, 50 for page 10, 200 for page 40. It would start again from
    // low values at page 52.
    for (int n = count; n >= 1; --n)
        pages.push_back({"page" + std::to_string(n) + ".png", Png(QColor(n * 5 % 256, 80, 160), size)});
    return pages;
}

// One long chapter, listed by the spine once or once for each of its sections, and a chapter
// whose picture leaves foreign content for a frame of its own.
ZipEntries RepeatedSpineEpub(bool repeated)
{
    std::string body, manifest = "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>", spine = "<itemref idref=\"c\"/>";
    for (int p = 0; p < 40; ++p) {
        body += "<p id=\"s" + std::to_string(p) + "\">" + Sentences(p).toStdString() + "</p>";
        // Holds for paragraphs 5, 15, 25 and 35. Each adds a manifest item for the same file with
        // a different fragment, so the repeated book has five spine entries that all lead to
        // c.xhtml.
        if (repeated && p % 10 == 5) {
            manifest += "<item id=\"s" + std::to_string(p) + "\" href=\"c.xhtml#s" + std::to_string(p) + "\" media-type=\"application/xhtml+xml\"/>";
            spine += "<itemref idref=\"s" + std::to_string(p) + "\"/>";
        }
    }
    // Read as XML, the frame is just an unknown element inside the svg. An HTML parser leaves the
    // svg at the p element, and the iframe after it becomes a real frame with its own document.
    // The text FRAMED lets the test look for any trace of it.
    body += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><p/><iframe srcdoc=\"&lt;p&gt;FRAMED&lt;/p&gt;\"></iframe></svg>";
    return {{"mimetype", "application/epub+zip"},
            {"META-INF/container.xml", ContainerXml("content.opf")},
            {"content.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>" + manifest
                                + "</manifest><spine>" + spine + "</spine></package>"},
            {"c.xhtml", Chapter("Chapter", "", body)}};
}

// A chapter wider than the window in each way a book's page grows wide: blocks of the full
// width beside their margins, a large picture, a table of a fixed width and one of long
// words, a long address and a long line of code.
ZipEntries WideEpub()
{
    // Eight cells, each a word of 45 letters and a digit with no place to break, so the row can't
    // narrow by ordinary wrapping at spaces.
    std::string cells;
    for (int i = 0; i < 8; ++i)
        cells += "<td>Pneumonoultramicroscopicsilicovolcanoconiosis" + std::to_string(i) + "</td>";
    // The picture is declared as 2000 by 1000, while the file itself is 40 by 30. The two shapes
    // differ on purpose for the test: a height over width of 0.5 would come from the attributes,
    // 0.75 from the picture.
    const std::string body = "<div class=\"box\"><p>" + Sentences(0).toStdString() + "</p></div>"
                                                                                     "<p><img src=\"wide.png\" width=\"2000\" height=\"1000\" alt=\"wide\"/></p>"
                                                                                     "<table style=\"width: 1500px\"><tr><td>one</td><td>two</td></tr></table>"
                                                                                     "<table><tr>"
                             + cells + "</tr></table>"
                                       "<p>See https://example.org/"
                             + std::string(400, 'a') + " for more.</p>"
                                                       "<pre>int main() { return "
                             + std::string(400, 'x') + "; }</pre>"
                                                       "<p>"
                             + Sentences(1).repeated(20).toStdString() + "</p>";
    // The style sheet gives body, box and paragraphs a width of 100% together with margins.
    // Without box-sizing, padding and border are added to that width as well, so each of them
    // reaches past its parent.
    return {{"mimetype", "application/epub+zip"},
            {"META-INF/container.xml", ContainerXml("content.opf")},
            {"content.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>"
                            "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                            "<item id=\"css\" href=\"wide.css\" media-type=\"text/css\"/>"
                            "<item id=\"png\" href=\"wide.png\" media-type=\"image/png\"/></manifest>"
                            "<spine><itemref idref=\"c\"/></spine></package>"},
            {"c.xhtml", Chapter("Wide", "<link rel=\"stylesheet\" href=\"wide.css\"/>", body)},
            {"wide.css", "body { width: 100%; margin: 0 2em; padding: 0 1em; }"
                         " div.box { width: 100%; margin: 1em 3em; padding: 0 2em; border: 1px solid; }"
                         " p { width: 100%; margin-left: 2em; }"},
            {"wide.png", Png(Qt::darkBlue)}};
}

// Builds a title, an author line and 360 numbered paragraphs, as many as the long EPUB and
// FictionBook have. A blank line ends each paragraph, while a single line break inside it is only
// wrapping.
QByteArray LongText()
{
    QByteArray text = "THE LONG TEXT\n\nby Jane Doe\n\n";
    for (int p = 0; p < 360; ++p) {
        // Wrapped at 70 columns, as plain-text books are.
        QByteArray words = Sentences(p).repeated(3);
        // The search goes backwards from index 70, so a line has at most 70 characters and the
        // space at the cut is dropped. The loop depends on a space being found there, which the
        // short words of Sentences provide. What is left, 70 characters or less, is added after
        // the loop.
        while (words.size() > 70) {
            const int cut = words.lastIndexOf(' ', 70);
            text += words.left(cut) + "\r\n";
            words = words.mid(cut + 1);
        }
        text += words + "\r\n\r\n";
    }
    return text;
}

} // namespace

// The books are written once and shared by all the tests, which open them but do not change them.
// Each test makes its own CExplorer1 or CHTMLdlg, and only the folder, its path and the current
// config home live here.
class EpubReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void epub_showsTheChaptersWithTheirPicturesStylesAndLinks();
    void epub_pageReachesOnlyTheFilesOfItsBook();
    void brokenEpub_isRefusedAtOnce();
    void repeatedSpine_showsEachFileOnceAndNoFrame();
    void largeEpub_isMadeWhileTheWindowGoesOn();
    void fb2_showsItsPartsPicturesAndNotes();
    void comic_showsItsPagesInOrderAtTheWidth();

    // Qt Test calls a slot whose name ends in _data first and then runs the slot of the same name
    // once for each row it added.
    void markAndExit_reopensAtTheSameOffset_data();
    void markAndExit_reopensAtTheSameOffset();
    void resize_keepsTheProportionOfTheBook_data();
    void resize_keepsTheProportionOfTheBook();
    void refusedBook_cannotLoadAtOnce_data();
    void refusedBook_cannotLoadAtOnce();
    void wideBook_staysWithinTheWidth_data();
    void wideBook_staysWithinTheWidth();

private:
    void Write(const QString& name, const QByteArray& content) const;
    // Gives false when the book did not complete in time, so callers wrap it in QVERIFY.
    bool Load(CExplorer1& explorer, const QString& name) const;
    // Shows the reader for a book until it has loaded; book takes the state it gives back.
    std::unique_ptr<CHTMLdlg> Open(BookToRead& book) const;
    static int PageTop(CHTMLdlg& reader);
    static int ParagraphAtTop(CHTMLdlg& reader);

    // Holds Books and, beside it, Outside.epub and the printed comic; it is deleted with all its
    // content when the test object goes.
    QTemporaryDir m_dir;
    // Has no slash at its end while initTestCase writes the books, and has one from the end of
    // initTestCase on. The tests rely on it when they append the volume's name directly.
    QString m_books;
    std::unique_ptr<ScopedConfigHome> m_config;
};

// Writes every book before any test runs, then turns m_books into the form with a closing slash
// and sets the reader's static times. A failed QVERIFY here makes Qt Test skip the test functions.
void EpubReaderTest::initTestCase()
{
    m_books = m_dir.filePath(QStringLiteral("Books"));
    QVERIFY(QDir().mkpath(m_books + QLatin1Char('/') + kVolume));
    // The path is taken from the volume's folder, so this lands in Books itself as
    // Books/Loading.html.
    Write(QStringLiteral("../Loading.html"), "<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    // The picture's bytes are exchanged for a real PNG, because the tests need an image that the
    // engine can decode and that is 40 pixels wide.
    ZipEntries small = SmallEpub(3);
    for (auto& [name, data] : small) {
        if (name == "OEBPS/images/pic.png")
            data = Png(Qt::darkGreen);
    }
    Write(kEpub, QByteArray::fromStdString(ZipBytes(small)));
    Write(kLongEpub, QByteArray::fromStdString(ZipBytes(LongEpub())));
    Write(kLongText, LongText());
    // A zip keeps its directory at the end. The first 300 bytes still begin like a good archive
    // but have lost the list of its files.
    Write(kBrokenEpub, QByteArray::fromStdString(ZipBytes(SmallEpub(2))).left(300));
    Write(kRepeatedEpub, QByteArray::fromStdString(ZipBytes(RepeatedSpineEpub(true))));
    Write(kOnceEpub, QByteArray::fromStdString(ZipBytes(RepeatedSpineEpub(false))));
    std::string paragraphs;
    // One hundred thousand paragraphs of 43 bytes make a chapter of about 4.3 MB, enough for the
    // making of the book to take a time that can be measured.
    for (int p = 0; p < 100000; ++p)
        paragraphs += "<p>A short paragraph of the large book.</p>";
    Write(kLargeEpub, QByteArray::fromStdString(ZipBytes({{"mimetype", "application/epub+zip"},
                                                          {"META-INF/container.xml", ContainerXml("content.opf")},
                                                          {"content.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>"
                                                                          "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                                                          "</manifest><spine><itemref idref=\"c\"/></spine></package>"},
                                                          {"c.xhtml", Chapter("Large", "", paragraphs)}})));
    Write(kWideEpub, QByteArray::fromStdString(ZipBytes(WideEpub())));
    Write(kFb2, QByteArray::fromStdString(Fb2(Fb2Body(), {{"pic.png", Png(Qt::darkGreen)}})));
    Write(kLongFb2, QByteArray::fromStdString(ArchiveBytes("zip", {{"long.fb2", LongFb2()}})));
    Write(kComic, QByteArray::fromStdString(ArchiveBytes("zip", ComicPages(10, {40, 60}))));
    Write(kLongComic, QByteArray::fromStdString(ArchiveBytes("tar", ComicPages(40, {400, 600}))));
    // The end of the file holds the closing tag of the root element, so without its last 40 bytes
    // the XML is not well formed.
    Write(kBrokenFb2, QByteArray::fromStdString(Fb2(Fb2Body())).chopped(40));
    // The start of a 7z archive only points to a header at its end, which this cut removes.
    Write(kBrokenComic, QByteArray::fromStdString(ArchiveBytes("7z", ComicPages(3, {40, 60}))).left(100));
    // The address has 600 letters in a row, so wrapping at spaces alone can't keep it inside the
    // window. The long text after it gives the page its usual height.
    Write(kWideText, "THE WIDE TEXT\n\nSee https://example.org/" + QByteArray(600, 'a') + " for more.\n\n" + LongText());
    // An exact copy of a book that does open, so its place outside Books is the only reason left
    // for refusing it.
    QVERIFY(QFile::copy(m_books + QLatin1Char('/') + kVolume + QLatin1Char('/') + kEpub, m_dir.filePath(QStringLiteral("Outside.epub"))));
    m_books += QLatin1Char('/');
    CBookOpening::s_nOpenBookMs = 800;
    // Scales the current value in place, so doing this twice would scale it twice. initTestCase
    // runs once per process, which keeps it right.
    CBookOpening::s_nLoadWatchdogMs = Scaled(CBookOpening::s_nLoadWatchdogMs);
}

// Runs before each test function and again before each data row. The record of message boxes has
// to be emptied here because refusedBook_cannotLoadAtOnce compares the whole list, and a box from
// an earlier row would make it fail.
void EpubReaderTest::init()
{
    m_config = std::make_unique<ScopedConfigHome>();
    MessageBox::ClearAsked();
}

// A failed QVERIFY leaves only this helper: the failure is recorded, but the caller goes on with
// its next book. The file is flushed and closed when it goes out of scope, so it is complete once
// this returns.
void EpubReaderTest::Write(const QString& name, const QByteArray& content) const
{
    QFile file(m_books + QLatin1Char('/') + kVolume + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

bool EpubReaderTest::Load(CExplorer1& explorer, const QString& name) const
{
    // Made before Navigate so that no signal is missed, and new for each call so that a book
    // loaded earlier in the same explorer does not count.
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    explorer.Navigate(m_books + kVolume + QLatin1Char('/') + name);
    return WaitFor([&] {
        // A completed document is not enough: the view must also show an address of the book
        // scheme. A page from a plain file, such as Loading.html, therefore does not pass for the
        // book.
        return !completed.isEmpty() && explorer.View()->url().scheme() == QLatin1String(CBookSchemeHandler::kScheme);
    });
}

// Connects the state before showing the reader, so a reader that closes early still hands it back.
// Loaded is not enough for the tests: the dialog must also be enabled and its browser visible. On
// a timeout the reader is destroyed and null returned. Callers declare the book before the reader,
// so the book is still there when the reader closes.
std::unique_ptr<CHTMLdlg> EpubReaderTest::Open(BookToRead& book) const
{
    auto reader = std::make_unique<CHTMLdlg>(nullptr, book, m_books.toStdString());
    TakeStateWhenClosed(*reader, book);
    reader->show();
    if (!WaitFor([&] { return reader->IsLoaded() && reader->isEnabled() && reader->Browser()->isVisible(); }))
        return nullptr;
    return reader;
}

// Asks the page itself where it stands, while Browser()->ScrollTop() is the reader's own figure.
// Comparing the two shows that a position was really carried out. The page may give a fraction,
// which is rounded.
int EpubReaderTest::PageTop(CHTMLdlg& reader)
{
    return qRound(RunJs(reader.Browser()->View()->page(), QStringLiteral("document.scrollingElement.scrollTop")).toDouble());
}

// The number in "Paragraph N." of the paragraph at the top of the view.
int EpubReaderTest::ParagraphAtTop(CHTMLdlg& reader)
{
    // Takes the element 4 pixels below the top in the middle of the view and climbs to the
    // paragraph around it, so "Paragraph 42." gives 42. A heading or the gap between two
    // paragraphs has no P above it and gives -1.
    return RunJs(reader.Browser()->View()->page(),
                 QStringLiteral("(function () { var e = document.elementFromPoint(window.innerWidth / 2, 4);"
                                " while (e && e.tagName !== 'P') e = e.parentElement;"
                                " var m = e && /Paragraph (\\d+)\\./.exec(e.textContent); return m ? Number(m[1]) : -1; })()"))
        .toInt();
}

// Goes from structure to behaviour: first the order of the chapters, then the picture and the
// styles, which may arrive later and are waited for, and last a real click on a link. The padding
// added for the click changes the layout, so it comes after the other checks.
void EpubReaderTest::epub_showsTheChaptersWithTheirPicturesStylesAndLinks()
{
    CExplorer1 explorer(m_books);
    explorer.resize(800, 400);
    explorer.show();
    QVERIFY(Load(explorer, kEpub));
    QWebEnginePage* page = explorer.View()->page();
    QVERIFY(explorer.Body());

    // One document: the cover the landmarks name, the linear chapters, then the linear="no" page.
    QCOMPARE(RunJs(page, QStringLiteral("Array.from(document.querySelectorAll('section.fx-chapter h1, section.fx-chapter p[id]'),"
                                        " e => e.textContent).join('|')"))
                 .toString(),
             QStringLiteral("COVER|ONE|TWO|NOTE THREE|NOTES"));
    // The picture came from the zip.
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, QStringLiteral("document.querySelector('img[alt=pic]').naturalWidth")).toInt(), 40, kEngineMs);
    // Each chapter's style sheets apply to it alone.
    // Sections: the cover, chapter one, chapter two, the notes.
    const QString colour = QStringLiteral("getComputedStyle(document.querySelectorAll('section.fx-chapter')[%1].querySelector('p')).%2");
    // rgb(18, 52, 86) is #123456. Chapter one must have this colour and chapter two red, although
    // both stand in one document; a sheet that applied to the whole document could not give both.
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, colour.arg(1).arg(QStringLiteral("color"))).toString(), QStringLiteral("rgb(18, 52, 86)"), kEngineMs);
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, colour.arg(2).arg(QStringLiteral("color"))).toString(), QStringLiteral("rgb(255, 0, 0)"), kEngineMs);
    // The indent has to show in chapter two only, which also catches a rule that leaks without
    // touching the colour.
    QCOMPARE(RunJs(page, colour.arg(1).arg(QStringLiteral("textIndent"))).toString(), QStringLiteral("0px"));
    QVERIFY(RunJs(page, colour.arg(2).arg(QStringLiteral("textIndent"))).toString() != QStringLiteral("0px"));

    // A link to a note in another chapter goes there within the document.
    RunJs(page, QStringLiteral("document.body.style.paddingBottom = '3000px'"));
    // The room below lets the note come right up to the top of the view; without it the scrolling
    // would stop at the end of the document. The click waits until the explorer knows the new
    // height.
    QTRY_VERIFY_WITH_TIMEOUT(explorer.ScrollHeight() > 3000, kEngineMs);
    // ClickElement finds its target by id, so the link is given one. The selector also shows that
    // the link now points to a place within the one document and no longer to another file.
    RunJs(page, QStringLiteral("document.querySelector('a[href=\"#note3\"]').id = 'toNote'"));
    ClickElement(explorer, QStringLiteral("toNote"));
    QTRY_VERIFY_WITH_TIMEOUT(explorer.ScrollTop() > 0, kEngineMs);
    // A scroll position above 0 only shows that something moved. The note itself must stand within
    // one pixel of the top of the view.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(RunJs(page, QStringLiteral("document.getElementById('note3').getBoundingClientRect().top")).toDouble()) <= 1,
                             kEngineMs);
}

// Both books have the same chapter text and are shown in the same explorer at the same size, so
// any difference in height can only come from the spine.
void EpubReaderTest::repeatedSpine_showsEachFileOnceAndNoFrame()
{
    CExplorer1 explorer(m_books);
    explorer.resize(800, 400);
    explorer.show();
    QVERIFY(Load(explorer, kOnceEpub));
    const int once = explorer.ScrollHeight();
    QVERIFY(Load(explorer, kRepeatedEpub));
    QWebEnginePage* page = explorer.View()->page();
    QCOMPARE(RunJs(page, QStringLiteral("document.querySelectorAll('section.fx-chapter').length")).toInt(), 1);
    // Five spine entries must give the same height as one; a chapter shown again for each entry
    // would make the document several times as high.
    QCOMPARE(explorer.ScrollHeight(), once);
    // The frame after the picture's breakout never made it into the document.
    QCOMPARE(RunJs(page, QStringLiteral("document.querySelectorAll('iframe').length + window.frames.length")).toInt(), 0);
    // Searching the whole markup also finds the text if it was left behind in an attribute or as
    // plain text, which counting frames would miss.
    QVERIFY(!RunJs(page, QStringLiteral("document.documentElement.outerHTML")).toString().contains(QLatin1String("FRAMED")));
}

// Measures how long the book takes to make with a direct call, then loads it in the view and
// measures the longest time in which this thread handled no timer. Work done on this thread would
// show as one pause about as long as the making.
void EpubReaderTest::largeEpub_isMadeWhileTheWindowGoesOn()
{
    const QString path = m_books + kVolume + QLatin1Char('/') + kLargeEpub;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(CBookSchemeHandler::OpenBook(path, BookFormat::Epub));
    const qint64 making = clock.elapsed();

    // The window's thread keeps turning while the same book is made for the view. The engine
    // is started first, by a small book: its start-up is not the making of a book.
    CExplorer1 explorer(m_books);
    QVERIFY(Load(explorer, kEpub));
    // Made after the small book has loaded, so its completion can't end the wait for the large
    // one.
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    qint64 longestPause = 0;
    QElapsedTimer sinceTick;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // restart gives the time since the last tick and starts the next measurement. A free
        // thread gives about 10 ms; a blocked one delays the tick, and the whole delay is counted.
        longestPause = std::max(longestPause, sinceTick.restart());
    });
    ticks.start(10);
    sinceTick.start();
    explorer.Navigate(path);
    QVERIFY(WaitFor([&] { return !completed.isEmpty(); }));
    ticks.stop();
    // The limit is half the making time but at least 100 ms: 900 ms of making allows pauses below
    // 450 ms, 120 ms of making allows pauses below 100 ms. The lower bound keeps short, ordinary
    // delays from failing the test on a fast machine.
    QVERIFY2(longestPause < std::max<qint64>(making / 2, 100), qPrintable(QStringLiteral("paused %1 ms; making the book takes %2 ms").arg(longestPause).arg(making)));
}

void EpubReaderTest::fb2_showsItsPartsPicturesAndNotes()
{
    CExplorer1 explorer(m_books);
    explorer.resize(800, 400);
    explorer.show();
    QVERIFY(Load(explorer, kFb2));
    QWebEnginePage* page = explorer.View()->page();
    QCOMPARE(explorer.View()->title(), QStringLiteral("A Small Story"));
    // innerText puts a line break between the lines of a title, so the breaks are turned into
    // spaces before the headings are joined with bars.
    QCOMPARE(RunJs(page, QStringLiteral("Array.from(document.querySelectorAll('h1, h2, h3'), e => e.innerText.replace(/\\n/g, ' ')).join('|')")).toString(),
             QStringLiteral("THE BOOK|CHAPTER ONE SUBTITLE LINE|INNER|1"));
    // The picture the book carries, decoded and served.
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, QStringLiteral("document.querySelector('.fb2-image img').naturalWidth")).toInt(), 40, kEngineMs);
    // The note's link leads to the note at the end of the book.
    RunJs(page, QStringLiteral("document.body.style.paddingBottom = '3000px'; document.querySelector('a.fb2-note').id = 'toNote'"));
    // As with the EPUB's note, the added room must be known before the click, or the note at the
    // end could not reach the top.
    QTRY_VERIFY_WITH_TIMEOUT(explorer.ScrollHeight() > 3000, kEngineMs);
    ClickElement(explorer, QStringLiteral("toNote"));
    QTRY_VERIFY_WITH_TIMEOUT(explorer.ScrollTop() > 0, kEngineMs);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(RunJs(page, QStringLiteral("document.getElementById('fb2-n1').getBoundingClientRect().top")).toDouble()) <= 1,
                             kEngineMs);
}

void EpubReaderTest::comic_showsItsPagesInOrderAtTheWidth()
{
    CExplorer1 explorer(m_books);
    explorer.resize(600, 400);
    explorer.show();
    QVERIFY(Load(explorer, kComic));
    QWebEnginePage* page = explorer.View()->page();
    // page1 to page10, whatever the archive's order: each page's shade tells it.
    QCOMPARE(RunJs(page, QStringLiteral("document.querySelectorAll('img').length")).toInt(), 10);
    // Draws picture %1 onto a canvas of one pixel and gives that pixel's red value, which tells
    // the page number. Setting the loading to eager fetches pages far below the view, which might
    // otherwise wait until they are scrolled to. A picture that can't be decoded gives -1.
    const QString shade = QStringLiteral("new Promise(done => { var i = document.querySelectorAll('img')[%1]; i.loading = 'eager';"
                                         " i.decode().then(() => { var c = document.createElement('canvas'); c.width = c.height = 1;"
                                         " var g = c.getContext('2d'); g.drawImage(i, 0, 0, 1, 1); done(g.getImageData(0, 0, 1, 1).data[0]); },"
                                         " () => done(-1)); })");
    // Pages 1, 2 and 10 have the red values 5, 10 and 50. Sorted as plain text, page10 would come
    // second and the next check would read 50.
    QCOMPARE(Await(page, shade.arg(0)), QStringLiteral("5"));
    QCOMPARE(Await(page, shade.arg(1)), QStringLiteral("10"));
    QCOMPARE(Await(page, shade.arg(9)), QStringLiteral("50"));

    // At the middle text size a page fills the width, its shape kept; larger sizes zoom it.
    const auto ratio = [page] {
        // Divides by the page's own client width, which leaves out a vertical scroll bar, so a
        // page that fills the room gives exactly 1.
        return RunJs(page, QStringLiteral("document.querySelector('img').getBoundingClientRect().width"
                                          " / document.scrollingElement.clientWidth"))
            .toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(ratio() - 1) < 0.01, kEngineMs);
    // The pages are 40 by 60, so the height is 150 percent of the width.
    QCOMPARE(qRound(RunJs(page, QStringLiteral("(function () { var r = document.querySelector('img').getBoundingClientRect();"
                                               " return 100 * r.height / r.width; })()"))
                        .toDouble()),
             150);
    // The largest and smallest sizes tried here are compared with the reader's own zoom table, so
    // a changed factor needs no change in this test.
    explorer.SetZoomLevel(4);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(ratio() - CExplorer1::kZoomFactors[4]) < 0.01, kEngineMs);
    explorer.SetZoomLevel(0);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(ratio() - CExplorer1::kZoomFactors[0]) < 0.01, kEngineMs);

    // Printed, every page is there, those never yet in view too.
    const QString output = m_dir.filePath(QStringLiteral("comic.pdf"));
    {
        // The printer belongs to this inner block, so it is gone before the PDF is opened below.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        // Watches from before the printing starts. The signal carries whether printing succeeded,
        // which is checked apart from its arrival.
        QSignalSpy printed(explorer.View(), &QWebEngineView::printFinished);
        explorer.View()->print(&printer);
        QVERIFY(printed.wait(kEngineMs));
        QVERIFY(printed.first().first().toBool());
    }
    QPdfDocument printed;
    QCOMPARE(printed.load(output), QPdfDocument::Error::None);
    int shaded = 0; // pixels of the pages' blue
    for (int sheet = 0; sheet < printed.pageCount(); ++sheet) {
        const QImage image = printed.render(sheet, QSize(600, 800));
        // The pages have blue 160 and red of at most 50, so 160 is more than 50 + 60 and each of
        // their pixels counts. White paper has 255 in both and does not. Blended pixels at the
        // edges may fall either way, which the loose limit below allows for.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                shaded += qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 60;
    }
    // Ten pictures of 40 by 60 take about 13,000 pixels on a sheet drawn 600 wide; seven would
    // take less than 10,000.
    QVERIFY2(shaded > 10000, qPrintable(QString::number(shaded)));

    // Find has no text to look in.
    explorer.Find();
    auto* box = explorer.findChild<CFindWindow*>();
    QVERIFY(box);
    // The labels of the input fields have a buddy, so the one without is where the result is
    // shown.
    QLabel* result = nullptr;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->buddy())
            result = label;
    QVERIFY(result);
    // The word is part of each picture's file name in the archive, so "No matches" also shows that
    // those names are not searched.
    QTest::keyClicks(box->findChild<QLineEdit*>(), QStringLiteral("page"));
    QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("No matches"), kEngineMs);
}

// Tries addresses from inside the page by loading them as pictures, the way a book's own content
// would ask for them. It then tries a script, and last the first book's address after a second
// book has been opened.
void EpubReaderTest::epub_pageReachesOnlyTheFilesOfItsBook()
{
    CExplorer1 explorer(m_books);
    QVERIFY(Load(explorer, kEpub));
    QWebEnginePage* page = explorer.View()->page();
    // Kept for the end of the test, when the view has moved on to another book with another host.
    const QString host = explorer.View()->url().host();
    // Both outcomes fulfil the promise, so Await gives "loaded" or "refused" and not an error
    // text. An address that starts with a slash is resolved against the open book's own host.
    const QString picture = QStringLiteral("new Promise(done => { var i = new Image(); i.onload = () => done('loaded');"
                                           " i.onerror = () => done('refused'); i.src = '%1'; })");
    // Comes first to show that the probe can succeed at all; without it, a probe that always
    // failed would pass the refusals below.
    QCOMPARE(Await(page, picture.arg(QStringLiteral("/OEBPS/images/pic.png"))), QStringLiteral("loaded"));
    // Out of the zip, out of the book, to another host or the network: refused.
    const QString refused[] = {
        QStringLiteral("/..%2F..%2Fetc%2Fpasswd"), QStringLiteral("/OEBPS%2F..%2F..%2Fetc%2Fpasswd"),
        QStringLiteral("/%2Fetc%2Fpasswd"), QStringLiteral("/OEBPS/missing.png"),
        QStringLiteral("folionex-book://bnothere/OEBPS/images/pic.png"), QStringLiteral("https://example.org/a.png"),
        QUrl::fromLocalFile(m_books + kVolume + QStringLiteral("/pic.png")).toString()};
    // Puts a file at the local path in the list, so that its refusal is not for want of a file.
    QVERIFY(QFile::copy(QStringLiteral(FOLIONEX_READER_FIXTURES "/picture.svg"), m_books + kVolume + QStringLiteral("/pic.png")));
    // The slashes are written as %2F because the engine resolves a plain ../ before it sends the
    // request. In this form the dots are still in the path when it is asked for.
    for (const QString& url : refused)
        QVERIFY2(Await(page, picture.arg(url)) == QLatin1String("refused"), qPrintable(url));

    // The book's own scripts never ran, and none can be added to the page.
    QCOMPARE(RunJs(page, QStringLiteral("document.scripts.length")).toInt(), 0);
    RunJs(page, QStringLiteral("var s = document.createElement('script'); s.textContent = 'window.ran = 1';"
                               " document.head.appendChild(s)"));
    // The script would have set window.ran. An undefined value arrives as an invalid QVariant, so
    // invalid means that it did not run. RunJs itself still works, since it does not depend on
    // script elements in the page.
    QVERIFY(!RunJs(page, QStringLiteral("window.ran")).isValid());

    // Opening another book ends the service of the first one.
    QVERIFY(Load(explorer, kLongText));
    QVERIFY(explorer.View()->url().host() != host);
    // This is the picture that loaded at the start, asked for by its full address from the page of
    // the second book.
    QCOMPARE(Await(page, picture.arg(QStringLiteral("folionex-book://%1/OEBPS/images/pic.png").arg(host))), QStringLiteral("refused"));
}

// Expects one NavigateError for each of the two books and no DocumentComplete. Both signals are
// watched from before the first Navigate, so the counts cover the whole test.
void EpubReaderTest::brokenEpub_isRefusedAtOnce()
{
    CExplorer1 explorer(m_books);
    QSignalSpy refused(&explorer, &CExplorer1::NavigateError);
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    explorer.Navigate(m_books + kVolume + QLatin1Char('/') + kBrokenEpub);
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, kEngineMs);
    // A book outside the Books folder is not opened either.
    explorer.Navigate(m_dir.filePath(QStringLiteral("Outside.epub")));
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 2, kEngineMs);
    // Gives a late DocumentComplete time to arrive; checking at once would pass even if one were
    // still on its way.
    QTest::qWait(300);
    QCOMPARE(completed.size(), 0);
}

// One long book of each kind, every one high enough to be scrolled to 6000.
void EpubReaderTest::markAndExit_reopensAtTheSameOffset_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("epub") << kLongEpub;
    QTest::newRow("text") << kLongText;
    QTest::newRow("fb2") << kLongFb2;
    QTest::newRow("comic") << kLongComic;
}

void EpubReaderTest::markAndExit_reopensAtTheSameOffset()
{
    QFETCH(QString, book);
    BookToRead opened = BookIn(m_books.toStdString(), kVolume.toStdString(), book.toStdString());
    // A text size other than the starting one has to survive as well: the reopened reader must
    // come up at zoom level 3, and the offset is counted at that size.
    opened.state.textSize = 3;
    {
        auto reader = Open(opened);
        QVERIFY(reader);
        reader->ScrollToPosition(6000);
        // PageTop is a whole number, so one pixel off already counts as 1.2 and the wait goes on
        // until the page stands at 6000.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - 6000) * 1.2 <= 1.01, kEngineMs);
        int height = 0;
        QCOMPARE(reader->GetScrollPosition(height), 6000);
        // The document must be much higher than 6000, or the position could be cut short at its
        // end and the test would prove nothing about keeping it.
        QVERIFY(height > 20000);
        // The answer has to be ready before accept, which asks its question while it runs.
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        reader->accept();
        QVERIFY(!reader->isVisible());
        // The first reader's closing has filled opened by now, and the second reader starts from
        // these values alone.
        QCOMPARE(opened.state.offset, 6000);
        QCOMPARE(opened.state.progress.isReading, 1);
        QCOMPARE(opened.state.progress.percent, PercentOfPosition(6000, height));
        QVERIFY(opened.state.progress.percent > 0);
    }
    // The first reader was destroyed at the end of the block, so nothing but the saved state can
    // bring the place back.
    auto reader = Open(opened);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->ZoomLevel(), 3);
    // The reader's own position must be right as soon as Open returns; the page itself may take a
    // little longer and is waited for.
    QCOMPARE(reader->Browser()->ScrollTop(), 6000);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - 6000) * 1.2 <= 1.01, kEngineMs);
    reader->accept();
}

void EpubReaderTest::resize_keepsTheProportionOfTheBook_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("epub") << kLongEpub;
    QTest::newRow("text") << kLongText;
}

// Compares the place before and after a resize in two ways: by the offset that ReflowedOffset
// works out from the two heights, and by the paragraph that the page really shows at the top.
void EpubReaderTest::resize_keepsTheProportionOfTheBook()
{
    QFETCH(QString, book);
    BookToRead opened = BookIn(m_books.toStdString(), kVolume.toStdString(), book.toStdString());
    opened.state.progress.isReading = 1;
    auto reader = Open(opened);
    QVERIFY(reader);
    reader->ScrollToPosition(20000);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - 20000) <= 1, kEngineMs);
    // Read only after the page has reached 20000, so that height, offset and paragraph all belong
    // to the same layout.
    const int before = reader->Browser()->ScrollHeight();
    const int paragraph = ParagraphAtTop(*reader);
    // Also rules out -1, the result when no paragraph is at the top, which would make the
    // comparison at the end meaningless.
    QVERIFY(paragraph > 0);

    // The text book keeps its narrow column: a narrower window is what changes its height.
    reader->resize(book == kLongText ? reader->width() - 250 : reader->width() + 300, reader->height());
    // Waits until the text has really been laid out again. Without this, the checks below could
    // pass on the old layout, where the offset is still 20000.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(reader->Browser()->ScrollHeight() - before) > 1000, kEngineMs);
    // The height is read again at each try, because it can still change while the new layout
    // settles.
    QTRY_VERIFY_WITH_TIMEOUT(reader->Browser()->ScrollTop() == *ReflowedOffset(20000, before, reader->Browser()->ScrollHeight()),
                             kEngineMs);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - reader->Browser()->ScrollTop()) <= 1, kEngineMs);
    // The same share of the height is not exactly the same paragraph: headings and gaps do not
    // grow and shrink with the width as the text does. Three paragraphs out of 360 are allowed for
    // this.
    QVERIFY2(std::abs(ParagraphAtTop(*reader) - paragraph) <= 3, qPrintable(QString::number(ParagraphAtTop(*reader))));
    reader->accept();
}

void EpubReaderTest::refusedBook_cannotLoadAtOnce_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("epub") << kBrokenEpub;
    QTest::newRow("fb2") << kBrokenFb2;
    QTest::newRow("comic") << kBrokenComic;
}

// Opens a damaged book at a saved place and expects the reader to close by itself after one
// message, with the place unchanged. It does not use Open, which waits for a load that can't come
// here.
void EpubReaderTest::refusedBook_cannotLoadAtOnce()
{
    QFETCH(QString, book);
    BookToRead opened = BookIn(m_books.toStdString(), kVolume.toStdString(), book.toStdString());
    opened.state.progress.isReading = 1;
    // A value that a fresh start at 0 could not give, so the check at the end shows whether the
    // refusal overwrote the place.
    opened.state.offset = 1234;
    // Set before the reader is shown, since the message comes up while the test is only waiting.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    CHTMLdlg reader(nullptr, opened, m_books.toStdString());
    TakeStateWhenClosed(reader, opened);
    QElapsedTimer clock;
    clock.start();
    reader.show();
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isVisible(), kEngineMs);
    QVERIFY(clock.elapsed() < Scaled(5000)); // long before the load watchdog
    // Compares the whole list, so a second message fails the test as well as a wrong one.
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Cannot Load this Book!!!")));
    QCOMPARE(opened.state.offset, 1234);
}

void EpubReaderTest::wideBook_staysWithinTheWidth_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("epub") << kWideEpub;
    QTest::newRow("text") << kWideText;
}

void EpubReaderTest::wideBook_staysWithinTheWidth()
{
    QFETCH(QString, book);
    CExplorer1 explorer(m_books);
    explorer.resize(800, 500);
    explorer.show();
    QVERIFY(Load(explorer, book));
    QWebEnginePage* page = explorer.View()->page();
    const auto measure = [page](const char* script) { return RunJs(page, QString::fromLatin1(script)).toInt(); };
    // The second width is reached by resizing the loaded page, so the content must also shrink
    // after its first layout.
    for (const int width : {800, 450}) {
        explorer.resize(width, 500);
        // Waits until the new size has reached the page. Up to 29 pixels may go to a scroll bar:
        // at 450 the client width must lie from 421 to 450.
        QTRY_VERIFY_WITH_TIMEOUT(measure("document.scrollingElement.clientWidth") <= width
                                     && measure("document.scrollingElement.clientWidth") > width - 30,
                                 kEngineMs);
        // No horizontal scrolling of the page.
        QVERIFY2(measure("document.scrollingElement.scrollWidth") <= measure("document.scrollingElement.clientWidth"),
                 qPrintable(QStringLiteral("%1 wide in %2").arg(measure("document.scrollingElement.scrollWidth")).arg(width)));
        // The plain-text book has no pre box or picture of the kind checked below.
        if (book != kWideEpub)
            continue;
        // The line of code scrolls in its own box.
        QVERIFY(measure("document.querySelector('pre').scrollWidth") > measure("document.querySelector('pre').clientWidth"));
        // The picture, narrowed, keeps its shape (40 by 30).
        const QVariantList picture = RunJs(page, QStringLiteral("(function () { var r = document.querySelector('img').getBoundingClientRect();"
                                                                " return [r.width, r.height]; })()"))
                                         .toList();
        QCOMPARE(picture.size(), 2);
        // More than 100 shows that the picture is drawn large, as its attributes ask, and not at
        // its own 40 pixels.
        QVERIFY(picture[0].toDouble() > 100);
        // 30 / 40 is 0.75. Had only the width been narrowed, or the declared 2000 by 1000 been
        // kept in shape, the result would be far outside the 0.02 allowed.
        QVERIFY2(std::abs(picture[1].toDouble() / picture[0].toDouble() - 0.75) < 0.02,
                 qPrintable(QStringLiteral("%1 by %2").arg(picture[0].toDouble()).arg(picture[1].toDouble())));
    }
}

// Written out in place of QTEST_MAIN, which would create the application before anything else
// could run.
int main(int argc, char** argv)
{
    // Qt WebEngine needs custom schemes registered before the application object exists; done
    // later, the book addresses would not get the scheme's properties.
    CBookSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    EpubReaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EpubReaderTest.moc"
