// The reader's contents and colour schemes on the real engines: the contents of an EPUB (NCX
// and navigation document), a PDF's outline, an HTML book's headings and a text book's chapter
// lines, a jump by them and the entry being read; the page's colours in each scheme; the time
// left while the book scrolls by itself.

#include "ExplorerFixture.h"
#include "tests/support/Polling.h"
#include "tests/support/ReaderBook.h"
#include "tests/support/ScopedConfigHome.h"
#include "tests/support/ZipFixture.h"
#include "PdfWriter.h"

#include "catalog/ReadingMath.h"
#include "controls/core/ColourScheme.h"
#include "platform/MessageBox.h"
#include "reader/BookOpening.h"
#include "reader/BookSchemeHandler.h"
#include "reader/ContentsWindow.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "reader/PdfBookView.h"
#include "registry/ProgramValues.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWebEngineView>

#include <memory>

namespace {

// The book files lie in this volume folder. schemes_data cuts its row names out of theirs at the
// first hyphen, so "Jane Doe - Nav Book.epub" gives "Nav Book.epub".
const QString kVolume = QStringLiteral("Volume");
const QString kEpub2 = QStringLiteral("Jane Doe - Ncx Book.epub");
const QString kEpub3 = QStringLiteral("Jane Doe - Nav Book.epub");
const QString kHtml = QStringLiteral("Jane Doe - Dark Page.html");
const QString kText = QStringLiteral("Jane Doe - Chapters.txt");
const QString kPdf = QStringLiteral("Jane Doe - Outlined.pdf");
const QString kPlain = QStringLiteral("Jane Doe - No Headings.html");

// The count sets the height of a section: the jumps and the scrolling need books taller than the
// window, so the callers ask for 20 to 40 paragraphs where a place has to be reached. The text
// goes in unescaped.
std::string Paragraphs(const std::string& of, int count)
{
    std::string out;
    for (int p = 0; p < count; ++p)
        out += "<p>" + of + ", paragraph " + std::to_string(p)
               + ". The evening was long and the lamp was low, and the reader turned the pages slowly.</p>";
    return out;
}

// Title and body are pasted in as they come, so both must already be well-formed XML.
std::string Chapter(const std::string& title, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" + title
           + "</title></head><body>" + body + "</body></html>";
}

// Three chapters, the second with a section of its own that the contents nest under it.
ZipEntries Epub(bool ncx)
{
    // The EPUB container format wants the mimetype as the first entry of the archive, so nothing
    // may be put before it.
    ZipEntries entries = {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", ContainerXml("OEBPS/content.opf")}};
    std::string manifest, spine;
    for (int c = 1; c <= 3; ++c) {
        const std::string name = "text/c" + std::to_string(c) + ".xhtml";
        // The ids "top" and "inner" are the fragments that both forms of the contents point to in
        // the second chapter.
        std::string body = "<h1 id=\"top\">Chapter " + std::to_string(c) + "</h1>" + Paragraphs("Chapter " + std::to_string(c), 25);
        if (c == 2)
            body += "<h2 id=\"inner\">Inner Part</h2>" + Paragraphs("Inner part", 25);
        entries.push_back({"OEBPS/" + name, Chapter("Chapter", body)});
        // The href is relative to the package document, which lies in OEBPS itself, so it lacks
        // the folder that the zip entry's name has. The ids c1 to c3 must be the same in the
        // manifest and the spine.
        manifest += "<item id=\"c" + std::to_string(c) + "\" href=\"" + name + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"c" + std::to_string(c) + "\"/>";
    }
    // Both branches give the same four titles, nesting and targets, so that contents_data can
    // expect one list of either book.
    if (ncx) {
        manifest += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
        entries.push_back({"OEBPS/toc.ncx",
                           "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><navMap>"
                           "<navPoint id=\"a\"><navLabel><text>The First</text></navLabel><content src=\"text/c1.xhtml\"/></navPoint>"
                           "<navPoint id=\"b\"><navLabel><text>The Second</text></navLabel><content src=\"text/c2.xhtml#top\"/>"
                           "<navPoint id=\"b1\"><navLabel><text>Its Inner Part</text></navLabel><content src=\"text/c2.xhtml#inner\"/></navPoint>"
                           "</navPoint>"
                           "<navPoint id=\"c\"><navLabel><text>The Third</text></navLabel><content src=\"text/c3.xhtml\"/></navPoint>"
                           "</navMap></ncx>"});
    } else {
        // The "nav" property is what marks this item as the navigation document in EPUB 3.
        manifest += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>";
        entries.push_back({"OEBPS/nav.xhtml",
                           "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                           "<head><title>Contents</title></head><body><nav epub:type=\"toc\"><ol>"
                           "<li><a href=\"text/c1.xhtml\">The First</a></li>"
                           "<li><a href=\"text/c2.xhtml#top\">The Second</a><ol>"
                           "<li><a href=\"text/c2.xhtml#inner\">Its Inner Part</a></li></ol></li>"
                           "<li><a href=\"text/c3.xhtml\">The Third</a></li>"
                           "</ol></nav></body></html>"});
    }
    // The package document is put together last, when the manifest holds the chapters and the
    // contents item of the branch taken.
    entries.push_back({"OEBPS/content.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" + std::string(ncx ? "2.0" : "3.0")
                                                + "\"><metadata/><manifest>" + manifest + "</manifest><spine>" + spine
                                                + "</spine></package>"});
    return entries;
}

// The picture is as large as the width and height that DarkPage gives it, 60 by 60, so it is not
// stretched and a pixel inside it can be compared with the colour exactly.
QByteArray SolidPng(const QColor& colour)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A page that sets its own colours, dark on dark in places, with a picture at its top.
QByteArray DarkPage()
{
    // The heading levels 1, 2, 3, 2 make the nesting expected in contents_data: Middle and Close
    // under Opening, Aside under Middle. The picture's address is relative, so red.png has to lie
    // beside the page.
    std::string body = "<img id=\"pic\" src=\"red.png\" width=\"60\" height=\"60\" style=\"display:block\">"
                       "<h1>Opening</h1>"
                       + Paragraphs("Opening", 20) + "<h2>Middle</h2>" + Paragraphs("Middle", 20)
                       + "<h3>Aside</h3><div class=\"box\">" + Paragraphs("Aside", 20) + "</div><h2>Close</h2>" + Paragraphs("Close", 40);
    // The page sets colours by a plain rule, by a class and by an !important one, so a scheme has
    // all three to contend with.
    return QByteArray::fromStdString(
        "<!DOCTYPE html><html><head><style>body { background: #203040; color: #102030; font: 16px serif; margin: 8px }"
        " .box { background: #000; color: #111; } h2 { color: #ff0 !important; }</style></head><body>"
        + body + "</body></html>");
}

// The first line is in capitals but is no chapter line: contents_data expects three entries, not
// four. The chapter lines differ in case and in Arabic and Roman numbers.
QByteArray ChapterText()
{
    QByteArray text = "THE LONG EVENING\n\n";
    for (const char* chapter : {"Chapter 1", "Chapter 2", "CHAPTER III"}) {
        text += QByteArray(chapter) + "\n\n";
        for (int p = 0; p < 25; ++p)
            text += "The evening went on, and the reader with it, line after line of a long story told slowly\n"
                    "by the fire, until the logs were ash and the words ran together.\n\n";
    }
    return text;
}

// The view's picture, as the screen would show it.
QImage Shown(CHTMLdlg& reader)
{
    // Only the viewport of a PDF's view is grabbed, which leaves the scroll bars and the frame out
    // of the measures. RGB32 has no transparency, so equal colours are equal as whole pixel
    // values.
    if (CPdfBookView* pdf = reader.Browser()->PdfView())
        return pdf->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return reader.Browser()->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The mean of every third pixel of every third row, about one in nine, from 0 for black to 1 for
// white. An empty picture gives 0 instead of a division by zero.
double MeanLightness(const QImage& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3, ++count)
            sum += QColor(image.pixel(x, y)).lightnessF();
    }
    return count ? sum / count : 0;
}

// The two types keep red and blue at opposite ends, so the parts are taken one by one and a plain
// cast would swap them: 0xff203040 becomes 0x00403020.
COLORREF Ref(QRgb rgb)
{
    return RGB(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)), static_cast<std::uint8_t>(qBlue(rgb)));
}

// The commonest colour, and the contrast against it of the colour farthest from it in
// luminance: the ground and the text's ink.
struct Ink {
    QRgb ground = 0;
    // A colour against itself has a contrast of 1, the least there is, so a blank page stays at
    // it.
    double contrast = 1;
    int pixels = 0; // of a contrast of 3 or more against the ground: the letters
};

// Two passes over the colours: the ground must be known before a contrast against it can be taken.
// A picture of one colour gives no letter pixels and a contrast of 1.
Ink InkOf(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb ground = 0;
    int most = 0;
    // Of two colours equally common the one met first stays, and a hash has no fixed order. The
    // ground is therefore dependable only where one colour clearly prevails, as on a page of text.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    Ink ink{ground, 1, 0};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = ContrastRatio(Ref(ground), Ref(it.key()));
        // Rare colours count here as well, for the many shades at the letters' edges add up; the
        // limit of 20 pixels below holds for the contrast alone.
        if (contrast >= 3)
            ink.pixels += it.value();
        // A colour of a few pixels only is the edge of a letter, not its ink.
        if (it.value() >= 20)
            ink.contrast = std::max(ink.contrast, contrast);
    }
    return ink;
}

} // namespace

// Qt Test runs initTestCase once, then init before each test and each of its rows. A slot whose
// name ends in _data fills the rows for the test it is named after.
class EveningReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void contents_data();
    void contents();
    void contents_noneSaysSo();
    void schemes_data();
    void schemes();
    void scheme_keptForTheNextBook();
    void timeLeft_matchesTheRemainingHeightAtTheSpeed();
    void goToPercent_data();
    void goToPercent();

private:
    std::unique_ptr<CHTMLdlg> Open(BookToRead& book) const;
    BookToRead Book(const QString& name) const { return BookIn(m_books.toStdString(), kVolume.toStdString(), name.toStdString()); }
    void Write(const QString& name, const QByteArray& content) const;
    CContentsWindow* OpenContents(CHTMLdlg& reader) const;

    // The folder is deleted with the test object, and the books in it.
    QTemporaryDir m_dir;
    QString m_books;
    std::unique_ptr<ScopedConfigHome> m_config;
};

void EveningReaderTest::initTestCase()
{
    // The folders must be there before the first Write, which only creates files. Write adds the
    // volume itself, so the "../" puts Loading.html one level up, in the books' folder.
    m_books = m_dir.filePath(QStringLiteral("Books"));
    QVERIFY(QDir().mkpath(m_books + QLatin1Char('/') + kVolume));
    Write(QStringLiteral("../Loading.html"), "<!DOCTYPE html><html><body><p>Loading...</p></body></html>");
    Write(kEpub2, QByteArray::fromStdString(ZipBytes(Epub(true))));
    Write(kEpub3, QByteArray::fromStdString(ZipBytes(Epub(false))));
    Write(kHtml, DarkPage());
    Write(QStringLiteral("red.png"), SolidPng(QColor(200, 30, 30)));
    Write(kText, ChapterText());
    Write(kPlain, QByteArray("<!DOCTYPE html><html><body>") + QByteArray::fromStdString(Paragraphs("Plain", 5)) + "</body></html>");
    // Six pages, and an outline of title, page counted from 0, and level: "Last Page" is on page
    // 5, the sixth, one level under "Part Two".
    Write(kPdf, PdfWriter::Write(6, {}, {{"Part One", 0, 0}, {"Second Page", 1, 1}, {"Part Two", 3, 0}, {"Last Page", 5, 1}}));
    // Book and Open hand the folder on with a slash at its end. Write puts in its own, so this
    // comes after the last file.
    m_books += QLatin1Char('/');
    CBookOpening::s_nOpenBookMs = 300;
}

void EveningReaderTest::init()
{
    // The settings and the messages asked are set up anew for each row. scheme_keptForTheNextBook
    // counts on it, as it expects to begin in the day scheme.
    m_config = std::make_unique<ScopedConfigHome>();
    MessageBox::ClearAsked();
}

// A failed QVERIFY leaves only this function: the test is marked as failed, but the caller goes on
// to its next line. The file is flushed and closed as it goes out of scope.
void EveningReaderTest::Write(const QString& name, const QByteArray& content) const
{
    QFile file(m_books + QLatin1Char('/') + kVolume + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Gives null when the book does not load in time or the window does not come to the front, so each
// caller checks the result before using it. The book is passed by reference because its state is
// taken back into it on closing, which contents() reads afterwards.
std::unique_ptr<CHTMLdlg> EveningReaderTest::Open(BookToRead& book) const
{
    auto reader = std::make_unique<CHTMLdlg>(nullptr, book, m_books.toStdString());
    TakeStateWhenClosed(*reader, book);
    reader->show();
    // Loading is over only when the reader also accepts input again; keys sent to a disabled
    // window would be lost.
    if (!WaitFor([&] { return reader->IsLoaded() && reader->isEnabled(); }))
        return nullptr;
    if (!QTest::qWaitForWindowActive(reader.get()))
        return nullptr;
    return reader;
}

CContentsWindow* EveningReaderTest::OpenContents(CHTMLdlg& reader) const
{
    // The reader's keys reach it while it is in front.
    reader.activateWindow();
    if (!QTest::qWaitForWindowActive(&reader))
        return nullptr;
    // A web view leaves the focus to a widget inside it, its focus proxy, and the key has to go
    // there. Without a proxy the browser widget takes it.
    QTest::keyClick(reader.Browser()->focusProxy() ? reader.Browser()->focusProxy() : reader.Browser(), Qt::Key_C);
    // The result of the wait is not needed: if the window did not come, the line below returns
    // null and the caller fails.
    WaitFor([&] { return reader.ContentsWindow() != nullptr; });
    return reader.ContentsWindow();
}

// No row jumps to entry 0, for contents() takes a scroll position above 0 as the proof that the
// jump was made.
void EveningReaderTest::contents_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QStringList>("titles"); // in order, each indented by two spaces a level
    QTest::addColumn<int>("jumpTo"); // the entry chosen, counted in order from 0

    const QStringList epub = {QStringLiteral("The First"), QStringLiteral("The Second"), QStringLiteral("  Its Inner Part"),
                              QStringLiteral("The Third")};
    // This row jumps to a fragment in the middle of a chapter, the next to a chapter with a file
    // of its own.
    QTest::newRow("EPUB 2, its NCX") << kEpub2 << epub << 2;
    QTest::newRow("EPUB 3, its navigation document") << kEpub3 << epub << 3;
    QTest::newRow("HTML, its headings") << kHtml
                                        << QStringList{QStringLiteral("Opening"), QStringLiteral("  Middle"), QStringLiteral("    Aside"),
                                                       QStringLiteral("  Close")}
                                        << 2;
    QTest::newRow("text, its chapter lines") << kText
                                             << QStringList{QStringLiteral("Chapter 1"), QStringLiteral("Chapter 2"), QStringLiteral("CHAPTER III")}
                                             << 1;
    QTest::newRow("PDF, its outline") << kPdf
                                      << QStringList{QStringLiteral("Part One"), QStringLiteral("  Second Page"), QStringLiteral("Part Two"),
                                                     QStringLiteral("  Last Page")}
                                      << 2;
}

// Goes once through the whole use of the list: compare it, jump by it, open it again to see the
// mark, and leave the reader to see that the place was kept.
void EveningReaderTest::contents()
{
    QFETCH(QString, book);
    QFETCH(QStringList, titles);
    QFETCH(int, jumpTo);
    BookToRead read = Book(book);
    auto reader = Open(read);
    QVERIFY(reader);

    CContentsWindow* window = OpenContents(*reader);
    QVERIFY(window);
    QCOMPARE(window->accessibleName(), QStringLiteral("Contents"));
    QTreeWidget* tree = window->Tree();
    QVERIFY(tree);
    QStringList shown;
    std::vector<QTreeWidgetItem*> items;
    // The iterator gives a parent before its children, which is the order of the expected titles
    // and also that of the Down key in an expanded tree.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        // The level is the number of parents: "Aside" has two, Middle and Opening, and so gets
        // four spaces.
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        QString title = (*it)->text(0);
        // The entry being read carries this mark before its title. It is taken off so that the
        // comparison does not depend on where the book stands.
        title.remove(QStringLiteral("\u25B6 "));
        shown << QString(depth * 2, QLatin1Char(' ')) + title;
        items.push_back(*it);
    }
    QCOMPARE(shown, titles);

    // By keyboard alone: down to the entry, Enter goes there and closes the list.
    for (int i = 0; i < jumpTo; ++i)
        QTest::keyClick(tree, Qt::Key_Down);
    // This holds only if the list starts at its first entry and shows the nested ones: in the EPUB
    // 2 row two presses must pass "The Second" and stop at its child.
    QCOMPARE(tree->currentItem(), items[static_cast<std::size_t>(jumpTo)]);
    QTest::keyClick(tree, Qt::Key_Return);
    // The list closes and the engine scrolls in the event loop, so both are waited for, not
    // checked at once.
    QTRY_VERIFY(!reader->ContentsWindow());
    QTRY_VERIFY(reader->Browser()->ScrollTop() > 0);

    // Opened again after the jump, the list marks the entry jumped to; Escape closes it.
    window = OpenContents(*reader);
    QVERIFY(window);
    QVERIFY(window->CurrentEntry());
    // A copy, because remove() changes the string it is called on. The expected title loses its
    // indent, which the entry's own text does not have.
    QString current = window->CurrentEntry()->text(0);
    QCOMPARE(current.remove(QStringLiteral("\u25B6 ")), titles[jumpTo].trimmed());
    QTest::keyClick(window->Tree(), Qt::Key_Escape);
    QTRY_VERIFY(!reader->ContentsWindow());

    // Mark && Exit keeps the place jumped to.
    const int place = reader->Browser()->ScrollTop();
    // The answer has to be set before the call that asks the question.
    MessageBox::SetNextAnswer(QMessageBox::No); // not read yet
    reader->OnMarkAndExit();
    QTRY_VERIFY(!reader->isVisible());
    // The state came back into the book through TakeStateWhenClosed, which Open set up.
    QCOMPARE(read.state.offset, place);
}

// A book without headings still gets its window, but with a line of text in place of the tree.
void EveningReaderTest::contents_noneSaysSo()
{
    BookToRead read = Book(kPlain);
    auto reader = Open(read);
    QVERIFY(reader);
    CContentsWindow* window = OpenContents(*reader);
    QVERIFY(window);
    QVERIFY(!window->Tree());
    QLabel* line = window->findChild<QLabel*>();
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("This book has no contents."));
    window->reject();
}

// Four books in three schemes, less the one pair left out, make eleven rows.
void EveningReaderTest::schemes_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("scheme");
    for (const QString& book : {kHtml, kEpub3, kText, kPdf}) {
        for (const ColourScheme scheme : {ColourScheme::Day, ColourScheme::Sepia, ColourScheme::Night}) {
            if (scheme == ColourScheme::Day && book == kHtml)
                continue; // the book's own colours, dark on dark by its maker's choice
            // The scheme's name is made a std::string because %s needs a terminated one; the
            // temporary lives until the row's name has been formatted.
            QTest::addRow("%s, %s", qPrintable(book.section(QLatin1Char('-'), 1).trimmed()), std::string(SchemeName(scheme)).c_str())
                << book << static_cast<int>(scheme);
        }
    }
}

void EveningReaderTest::schemes()
{
    QFETCH(QString, book);
    QFETCH(int, scheme);
    // Written before the book is opened, so that the reader starts in this scheme and needs no
    // key.
    QVERIFY(WriteValue(CCurrentUserRegistryObject(), kColourScheme, scheme));
    BookToRead read = Book(book);
    auto reader = Open(read);
    QVERIFY(reader);
    const bool html = book == kHtml;
    if (html) // below the picture
        reader->ScrollToPosition(80);

    // The engines draw in their own time: the measures are taken once the view shows lines
    // of the book (not the loading page, nor a page still blank) and two pictures agree.
    QImage shown;
    // Each try grabs the view twice and keeps the first picture in shown, which the checks below
    // then measure. The count of letter pixels comes second, and only for a picture that has
    // settled.
    QTRY_VERIFY_WITH_TIMEOUT((shown = Shown(*reader)) == Shown(*reader) && InkOf(shown).pixels > 3000, kEngineMs);
    const Ink ink = InkOf(shown);
    // The contrast is that of the strongest colour covering at least 20 pixels, so the paler edges
    // of the letters do not pull it down.
    QVERIFY2(ink.contrast >= 7.0, qPrintable(QString::number(ink.contrast)));
    // The scheme's page, whatever ground the book chose.
    if (static_cast<ColourScheme>(scheme) != ColourScheme::Day)
        QCOMPARE(Ref(ink.ground), ColoursOf(static_cast<ColourScheme>(scheme)).page);
    // The lightness is averaged over letters and ground together, so a quarter leaves room for
    // light text on a dark page but not for a light area left in it.
    if (static_cast<ColourScheme>(scheme) == ColourScheme::Night)
        QVERIFY2(MeanLightness(shown) < 0.25, qPrintable(QString::number(MeanLightness(shown))));

    if (html) {
        // The picture keeps its pixels in every scheme.
        reader->ScrollToPosition(0);
        // With the body's margin of 8 the picture covers 8 to 68 both ways, so the point 30, 30 is
        // well inside it. For the same reason scrolling to 80 above had put it out of view.
        QTRY_VERIFY_WITH_TIMEOUT(Shown(*reader).pixelColor(30, 30) == QColor(200, 30, 30), kEngineMs);
    }
}

// The key goes round the three schemes: two presses lead from day past sepia to night, and the
// third, in the next book, back to day.
void EveningReaderTest::scheme_keptForTheNextBook()
{
    BookToRead read = Book(kText);
    auto reader = Open(read);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->Scheme(), ColourScheme::Day);
    QTest::keyClick(reader->Browser()->focusProxy(), Qt::Key_N);
    QTest::keyClick(reader->Browser()->focusProxy(), Qt::Key_N);
    QCOMPARE(reader->Browser()->Scheme(), ColourScheme::Night);
    // The first reader is gone before the second opens, so the scheme can reach the next book only
    // by what was stored. That book is a PDF, so the other engine has to take it up too.
    reader.reset();

    BookToRead next = Book(kPdf);
    reader = Open(next);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->Scheme(), ColourScheme::Night);
    QTest::keyClick(reader->Browser()->focusProxy(), Qt::Key_N);
    QCOMPARE(reader->Browser()->Scheme(), ColourScheme::Day);
}

void EveningReaderTest::timeLeft_matchesTheRemainingHeightAtTheSpeed()
{
    BookToRead read = Book(kHtml);
    // Set before opening, as the reader takes its speed from the book's state.
    read.state.scrollTime = 500;
    auto reader = Open(read);
    QVERIFY(reader);
    auto* label = static_cast<QLabel*>(reader->findChild<QLabel*>());
    QVERIFY(label);
    QVERIFY(!label->isVisible());
    reader->OnToggleAutoScroll();
    QTRY_VERIFY(label->isVisible() && !label->text().isEmpty());
    // Read right after the label appeared. At 500 ms a pixel the page moves two pixels a second,
    // so the time between the two readings hardly counts.
    const int top = reader->Browser()->ScrollTop();
    const int end = reader->Browser()->MaxScrollTop();
    const QString text = label->text();
    QVERIFY2(text.startsWith(QStringLiteral("Chapter ")), qPrintable(text));
    // The book's time as shown, within a minute of the height left at 500 ms a pixel.
    const QString bookTime = text.section(QStringLiteral("Book "), 1);
    // The words come in pairs of number and unit: "1 h 5 min" is 60 + 5 = 65. Each unit other than
    // "h" counts as minutes, and a last word without a partner is passed over.
    int minutes = 0;
    const QStringList words = bookTime.split(QLatin1Char(' '));
    for (int i = 0; i + 1 < words.size(); i += 2)
        minutes += words[i + 1] == QLatin1String("h") ? words[i].toInt() * 60 : words[i].toInt();
    // Half a second a pixel, in minutes: 6000 pixels left take 3000 seconds, which is 50 minutes.
    // The label shows whole minutes, hence the tolerance of one.
    const double expected = (end - top) * 0.5 / 60;
    QVERIFY2(std::abs(minutes - expected) <= 1, qPrintable(text + QStringLiteral(" for %1 min").arg(expected)));

    reader->OnToggleAutoScroll();
    QTRY_VERIFY(!label->isVisible());
}

// A percentage above 100 must end at the bottom of the book, so 140 is expected to give the same
// place as 100.
void EveningReaderTest::goToPercent_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("percent");
    QTest::newRow("HTML, half way") << kHtml << 50;
    QTest::newRow("PDF, a quarter") << kPdf << 25;
    QTest::newRow("text, past the end") << kText << 140;
}

void EveningReaderTest::goToPercent()
{
    QFETCH(QString, book);
    QFETCH(int, percent);
    BookToRead read = Book(book);
    auto reader = Open(read);
    QVERIFY(reader);
    const int end = reader->Browser()->MaxScrollTop();
    // In a book that fits its window each percentage would give 0, and the comparison below would
    // prove nothing.
    QVERIFY(end > 0);
    reader->GoToPercent(percent);
    // The multiplication comes first and the division rounds down: with an end of 1001, 50 per
    // cent is 50050 / 100 = 500. The exact pixel is compared, so the reader has to round the same
    // way.
    QTRY_COMPARE(reader->Browser()->ScrollTop(), end * std::min(percent, 100) / 100);
}

int main(int argc, char** argv)
{
    // Qt WebEngine accepts custom schemes only before the application object is made, so this line
    // must stay first. That is why the test has a main of its own.
    CBookSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    EveningReaderTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "EveningReaderTest.moc"
