// Where a book opens again, on the real web engine and Qt PDF: the line at the top stays the
// line at the top when the book opens at another width and text size, or when its text size
// changes while it is read; for HTML, EPUB, text and PDF books.

#include "ExplorerFixture.h"
#include "tests/support/Polling.h"
#include "tests/support/ReaderBook.h"
#include "tests/support/ScopedConfigHome.h"
#include "tests/support/ZipFixture.h"

#include "catalog/BookRecord.h"
#include "catalog/ContentAnchor.h"
#include "catalog/ReadingMath.h"
#include "platform/MessageBox.h"
#include "reader/Explorer1.h"
#include "reader/HTMLdlg.h"
#include "reader/PdfBookView.h"

#include "PdfWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <memory>

namespace {

const QString kVolume = QStringLiteral("Volume");
const QString kHtml = QStringLiteral("Jane Doe - Web Book.htm");
const QString kEpub = QStringLiteral("Jane Doe - Zipped Book.epub");
const QString kText = QStringLiteral("Jane Doe - Plain Book.txt");
const QString kPdf = QStringLiteral("Jane Doe - Printed Book.pdf");

// Paragraphs of numbered words, so that no two lines begin with the same text.
std::string Paragraph(int paragraph)
{
    std::string words = "Paragraph " + std::to_string(paragraph) + ".";
    for (int w = 0; w < 90; ++w)
        words += " word" + std::to_string(paragraph * 100 + w);
    return words;
}

QByteArray HtmlBook()
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Web Book</title>"
                       "<style>body { font: 16px serif; margin: 8px }</style></head><body>";
    for (int p = 0; p < 120; ++p)
        html += (p % 10 == 0 ? "<h2 id=\"c" + std::to_string(p / 10) + "\">Chapter</h2>" : "") + "<p>" + Paragraph(p) + "</p>";
    return QByteArray::fromStdString(html + "</body></html>");
}

QByteArray EpubBook()
{
    std::string manifest, spine;
    ZipEntries entries = {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", ContainerXml("content.opf")}};
    for (int c = 0; c < 12; ++c) {
        const std::string id = "c" + std::to_string(c);
        manifest += "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
        std::string body = "<h2>Chapter " + std::to_string(c) + "</h2>";
        for (int p = 0; p < 10; ++p)
            body += "<p>" + Paragraph(c * 10 + p) + "</p>";
        entries.push_back({id + ".xhtml", Chapter("Chapter", "", body)});
    }
    entries.push_back({"content.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>"
                                          + manifest + "</manifest><spine>" + spine + "</spine></package>"});
    return QByteArray::fromStdString(ZipBytes(entries));
}

QByteArray TextBook()
{
    std::string text = "THE PLAIN BOOK\n\n";
    for (int p = 0; p < 120; ++p) {
        // Wrapped at 70 columns, as plain-text books are.
        std::string words = Paragraph(p);
        while (words.size() > 70) {
            const std::size_t cut = words.rfind(' ', 70);
            text += words.substr(0, cut) + "\n";
            words = words.substr(cut + 1);
        }
        text += words + "\n\n";
    }
    return QByteArray::fromStdString(text);
}

// The line at the top of the view, as the page itself tells it: its text from its start to
// its end.
QString LineAtTop(CHTMLdlg& reader)
{
    return RunJs(reader.Browser()->View()->page(),
                 QStringLiteral("(function () {"
                                " var element = document.elementFromPoint(document.documentElement.clientWidth / 2, 4);"
                                " if (!element) return '';"
                                " var box = element.getBoundingClientRect();"
                                " var line = document.caretRangeFromPoint(box.left + 1, 4);"
                                " var end = document.caretRangeFromPoint(box.right - 1, 4);"
                                " if (!line || !end) return '';"
                                " line.setEnd(end.startContainer, end.startOffset);"
                                " return line.toString().replace(/\\s+/g, ' ').trim(); })()"))
        .toString();
}

// Whether the line at the top holds the word that began a line before: a line of another
// width or text size breaks elsewhere, but the line that holds it is the one to show. Every
// word of the books is one of a kind but "Paragraph", which comes with its number.
bool HoldsStartOf(const QString& topLine, const QString& line)
{
    const QString first = line.section(QLatin1Char(' '), 0, 0);
    const QString start = first == QLatin1String("Paragraph") ? line.section(QLatin1Char(' '), 0, 1) : first;
    return !start.isEmpty() && (QLatin1Char(' ') + topLine + QLatin1Char(' ')).contains(QLatin1Char(' ') + start + QLatin1Char(' '));
}

// A PDF's place, the same at every width and text size.
PageAnchor PdfPlace(CHTMLdlg& reader)
{
    CPdfBookView* pdf = reader.Browser()->PdfView();
    return pdf ? pdf->PlaceOf(pdf->ScrollTop()) : PageAnchor{-1, 0};
}

bool SamePdfPlace(const PageAnchor& a, const PageAnchor& b)
{
    // An offset is a whole pixel: at the smallest text size, some 30 parts of a page.
    return a.page == b.page && std::abs(a.part - b.part) <= 60;
}

} // namespace

class ReadingPlaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void otherWidthAndTextSize_opensAtTheSameLine_data();
    void otherWidthAndTextSize_opensAtTheSameLine();
    void textSizeChange_keepsTheLineAtTheTop_data();
    void textSizeChange_keepsTheLineAtTheTop();
    void changedBook_opensAtItsPercentage();

private:
    std::unique_ptr<CHTMLdlg> Open(BookToRead& book) const;
    // Scrolls to the top of a line about that far into the book; its text (empty for a PDF).
    static QString ScrollToALine(CHTMLdlg& reader, double fraction);
    BookToRead StoredAndReadBack(const QString& file, const ReadingState& state) const;

    QTemporaryDir m_dir;
    std::string m_books;
    std::unique_ptr<ScopedConfigHome> m_config;
};

void ReadingPlaceTest::initTestCase()
{
    const QString volume = m_dir.filePath(QStringLiteral("Books/") + kVolume);
    QVERIFY(QDir().mkpath(volume));
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(volume + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write(QStringLiteral("../Loading.html"), "<!DOCTYPE html><html><body><p>Loading...</p></body></html>"));
    QVERIFY(write(kHtml, HtmlBook()));
    QVERIFY(write(kEpub, EpubBook()));
    QVERIFY(write(kText, TextBook()));
    QVERIFY(write(kPdf, PdfWriter::Write(30)));
    m_books = m_dir.filePath(QStringLiteral("Books/")).toStdString();
    CBookOpening::s_nOpenBookMs = 800;
}

void ReadingPlaceTest::init()
{
    m_config = std::make_unique<ScopedConfigHome>();
    MessageBox::ClearAsked();
}

std::unique_ptr<CHTMLdlg> ReadingPlaceTest::Open(BookToRead& book) const
{
    auto reader = std::make_unique<CHTMLdlg>(nullptr, book, m_books);
    TakeStateWhenClosed(*reader, book);
    reader->show();
    if (!WaitFor([&] { return reader->IsLoaded() && reader->isEnabled() && reader->Browser()->isVisible(); }))
        return nullptr;
    return reader;
}

QString ReadingPlaceTest::ScrollToALine(CHTMLdlg& reader, double fraction)
{
    CExplorer1* browser = reader.Browser();
    browser->ScrollTo(static_cast<int>(browser->ScrollHeight() * fraction));
    if (browser->PdfView())
        return {};
    // The top of the line in the middle of the view, in the page's pixels.
    const int top = RunJs(browser->View()->page(),
                          QStringLiteral("(function () { var e = document.scrollingElement; var y = e.clientHeight / 2;"
                                         " var element = document.elementFromPoint(document.documentElement.clientWidth / 2, y);"
                                         " var caret = document.caretRangeFromPoint(element.getBoundingClientRect().left + 1, y);"
                                         " caret.setEnd(caret.startContainer, caret.startOffset + 1);"
                                         " return Math.floor(caret.getClientRects()[0].top + e.scrollTop); })()"))
                        .toInt();
    browser->ScrollTo(top);
    QString line;
    WaitFor([&] { return !(line = LineAtTop(reader)).isEmpty() && browser->ScrollTop() == top; });
    return line;
}

BookToRead ReadingPlaceTest::StoredAndReadBack(const QString& file, const ReadingState& state) const
{
    std::vector<std::unique_ptr<CBookRecord>> stored;
    stored.push_back(std::make_unique<CBookRecord>(kVolume.toStdString(), file.toStdString()));
    stored.front()->SetState(state);
    if (!StoreReadingStates(stored))
        qWarning("the book's state was not stored");
    return BookIn(m_books, kVolume.toStdString(), file.toStdString());
}

void ReadingPlaceTest::otherWidthAndTextSize_opensAtTheSameLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("firstWidth");
    QTest::addColumn<int>("firstSize");
    QTest::addColumn<int>("secondWidth");
    QTest::addColumn<int>("secondSize");
    QTest::addColumn<bool>("fromElsewhere"); // the width it was read at is unknown here
    for (const QString& file : {kHtml, kEpub, kText, kPdf}) {
        const QByteArray name = file.section(QLatin1Char('-'), 1).trimmed().toUtf8();
        QTest::addRow("%s wider and larger", name.data()) << file << 640 << 2 << 1000 << 3 << false;
        QTest::addRow("%s narrower and smallest", name.data()) << file << 900 << 4 << 520 << 0 << false;
        QTest::addRow("%s from another computer", name.data()) << file << 700 << 2 << 700 << 1 << true;
    }
}

void ReadingPlaceTest::otherWidthAndTextSize_opensAtTheSameLine()
{
    QFETCH(QString, file);
    QFETCH(int, firstWidth);
    QFETCH(int, firstSize);
    QFETCH(int, secondWidth);
    QFETCH(int, secondSize);
    QFETCH(bool, fromElsewhere);

    BookToRead book = BookIn(m_books, kVolume.toStdString(), file.toStdString());
    book.state.window = {40, 40, 40 + firstWidth, 40 + 560};
    book.state.textSize = firstSize;
    QString line;
    PageAnchor page;
    {
        auto reader = Open(book);
        QVERIFY(reader);
        line = ScrollToALine(*reader, 0.45);
        page = PdfPlace(*reader);
        QVERIFY(reader->Browser()->PdfView() || !line.isEmpty());
        // The page answers for the line once it shows there.
        QVERIFY(WaitFor([&] { return !reader->Browser()->Anchor().empty(); }));
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        reader->OnMarkAndExit();
        QVERIFY(!reader->isVisible());
        QCOMPARE(book.state.offsetWidth, reader->Browser()->width());
        QVERIFY(ParseAnchor(book.state.anchor));
    }

    // Another window, another text size: the stored offset means another part of the book.
    ReadingState state = book.state;
    state.window = {40, 40, 40 + secondWidth, 40 + 560};
    state.textSize = secondSize;
    if (fromElsewhere)
        state.offsetWidth = 0;
    book = StoredAndReadBack(file, state);
    QCOMPARE(book.state.anchor, state.anchor);
    auto reader = Open(book);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->ZoomLevel(), secondSize);
    QVERIFY(fromElsewhere || reader->Browser()->width() != state.offsetWidth);
    if (reader->Browser()->PdfView()) {
        QTRY_VERIFY_WITH_TIMEOUT(SamePdfPlace(PdfPlace(*reader), page), kEngineMs);
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(HoldsStartOf(LineAtTop(*reader), line), qPrintable(LineAtTop(*reader) + QStringLiteral(" | ") + line),
                                  kEngineMs);
    }
    // And it is that line that the book closes with.
    const QString top = reader->Browser()->PdfView() ? QString() : LineAtTop(*reader);
    reader->OnMarkAndExit();
    QCOMPARE(book.state.offsetWidth, reader->Browser()->width());
    QCOMPARE(book.state.textSize, secondSize);
    if (!top.isEmpty()) {
        const auto anchor = ParseAnchor(book.state.anchor);
        QVERIFY(anchor);
        QVERIFY2(top.startsWith(QString::fromStdString(std::get<WebAnchor>(*anchor).text).left(20)), book.state.anchor.c_str());
    }
}

void ReadingPlaceTest::textSizeChange_keepsTheLineAtTheTop_data()
{
    QTest::addColumn<QString>("file");
    QTest::addRow("HTML") << kHtml;
    QTest::addRow("EPUB") << kEpub;
    QTest::addRow("text") << kText;
    QTest::addRow("PDF") << kPdf;
}

void ReadingPlaceTest::textSizeChange_keepsTheLineAtTheTop()
{
    QFETCH(QString, file);
    BookToRead book = BookIn(m_books, kVolume.toStdString(), file.toStdString());
    auto reader = Open(book);
    QVERIFY(reader);
    CExplorer1* browser = reader->Browser();
    const QString line = ScrollToALine(*reader, 0.6);
    const PageAnchor page = PdfPlace(*reader);
    QVERIFY(WaitFor([&] { return !browser->Anchor().empty(); }));

    // Each change keeps the line of the first: the line that holds its words at the top.
    for (const int level : {3, 4, 3, 1, 0, 2}) {
        const int height = browser->ScrollHeight();
        reader->SetTextSize(level);
        QCOMPARE(browser->ZoomLevel(), level);
        QTRY_VERIFY_WITH_TIMEOUT(browser->ScrollHeight() != height, kEngineMs);
        if (browser->PdfView()) {
            QVERIFY2(SamePdfPlace(PdfPlace(*reader), page), qPrintable(QString::number(level)));
            continue;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(HoldsStartOf(LineAtTop(*reader), line), qPrintable(LineAtTop(*reader) + QStringLiteral(" | ") + line),
                                  kEngineMs);
        // Not only on the way: the reflow has ended there.
        QTest::qWait(CHTMLdlg::kReflowChecks * CHTMLdlg::kReflowMs);
        QVERIFY2(HoldsStartOf(LineAtTop(*reader), line), qPrintable(LineAtTop(*reader)));
    }
}

void ReadingPlaceTest::changedBook_opensAtItsPercentage()
{
    // An anchor whose text is no longer in the book, read at another width.
    BookToRead book = BookIn(m_books, kVolume.toStdString(), kHtml.toStdString());
    book.state.progress = {1, 50};
    book.state.offset = 10;
    book.state.offsetWidth = 3000;
    book.state.anchor = FormatAnchor(WebAnchor{{5}, "", 0, "Words this book never had"});
    auto reader = Open(book);
    QVERIFY(reader);
    QTRY_COMPARE_WITH_TIMEOUT(PercentOfPosition(reader->Browser()->ScrollTop(), reader->Browser()->ScrollHeight()), 50,
                              kEngineMs);
}

QTEST_MAIN(ReadingPlaceTest)
#include "ReadingPlaceTest.moc"
