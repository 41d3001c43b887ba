// The reader window on the real web engine: opening a book, its layout and look, closing with
// the book's bookkeeping, text size, auto-scroll and the reader's keys.

#include "tests/support/ReaderBook.h"
#include "tests/support/Checked.h"
#include "tests/support/ScopedConfigHome.h"
#include "tests/support/Polling.h"
#include "ExplorerFixture.h"
#include "reader/HTMLdlg.h"

#include "controls/BmpButton.h"
#include "controls/DialogUnits.h"
#include "controls/GdiDraw.h"
#include "controls/core/ColourScheme.h"
#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "library/FolionexDlg.h"
#include "library/ListCtrlEx.h"
#include "platform/MessageBox.h"
#include "reader/Explorer1.h"
#include "reader/PdfBookView.h"
#include "catalog/ReadingMath.h"
#include "tray/SystemTray.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"

#include "PdfWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Long enough for the loading page to complete first on a busy machine.
constexpr int kTestOpenBookMs = 800;
// The program's own load watchdog, on this build's time: no book is given up on early.
const int kLoadWatchdogMs = Scaled(CBookOpening::s_nLoadWatchdogMs);

// Both the folder the test books are written to and the first part of their key: BookKey is given
// this name, a backslash and the file's name.
const QString kVolume = QStringLiteral("Volume");
const QString kLongBook = QStringLiteral("Jane Doe - Long Book.htm");
const QString kFormBook = QStringLiteral("Jane Doe - Form Book.htm");
const QString kEndlessBook = QStringLiteral("Jane Doe - Endless Book.htm");
const QString kDrawing = QStringLiteral("Jane Doe - Drawing.svg");
const QString kPdfBook = QStringLiteral("Jane Doe - Small Print.pdf");
// The PDF tests lean on this count: the find test expects its matches spread over 12 pages, and
// the text size test stands on page index 7.
constexpr int kPdfPages = 12;

// Numbered paragraphs of plain text, each of many lines, so that any change of width or text
// size changes the height; the number of the paragraph at the top tells the place.
QByteArray LongBook()
{
    // The fixed font and margin keep the layout simple, and the ids p0 to p299 let ParagraphAtTop
    // turn the element it finds back into a number.
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Long Book</title>"
                      "<style>body { font: 16px serif; margin: 8px; }</style></head><body>\n";
    const QByteArray sentence = " The rain went on all night, and the reader went on with it, page after page, until the"
                                " candle was short and the story was long, and neither of them seemed to mind.";
    // 300 paragraphs of five sentences each make the book tall enough for the tests that scroll to
    // 20000 and still need text below.
    for (int i = 0; i < 300; ++i)
        html += "<p id=\"p" + QByteArray::number(i) + "\">Paragraph " + QByteArray::number(i) + "." + sentence.repeated(5) + "</p>\n";
    return html + "</body></html>\n";
}

// Whether the PDF view shows its pages at a text size: zoomed by its factor from the fit of
// the page's width to the view's.
bool ShowsPdfAtLevel(const CPdfBookView& pdf, int level)
{
    // The fit is to the viewport less the document's margins. With 600 pixels left and a factor of
    // 1.2 the page should be 720 wide; the two pixels allowed take up rounding.
    const QMargins margins = pdf.documentMargins();
    const int area = pdf.viewport()->width() - margins.left() - margins.right();
    return std::abs(pdf.PageGeometry(0).width() - area * CExplorer1::kZoomFactors[level]) <= 2;
}

std::string Std(const QString& text)
{
    return text.toStdString();
}

// Calls back for every event of one type that reaches a watched object, until stopped.
class EventWatch : public QObject {
public:
    // The watched object is not owned and must outlive the watch, because the destructor calls
    // Stop() on the bare pointer. A Stop() before that does no harm: Qt ignores the removal of a
    // filter that is not installed.
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_watched(watched)
        , m_type(type)
        , m_seen(std::move(seen))
    {
        m_watched->installEventFilter(this);
    }
    ~EventWatch() override { Stop(); }
    void Stop() { m_watched->removeEventFilter(this); }

protected:
    // The callback runs before the watched object handles the event, so it sees the state from
    // before that event. Returning false lets the event go on to its target; true would swallow it
    // and, for a timer, stop the very thing being watched.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QObject* m_watched;
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// The file locked with a user password by qpdf.
QByteArray Locked(const QByteArray& pdf)
{
    // qpdf is a program of its own and works from file to file, so the bytes go through a
    // temporary folder. The folder goes with this function, which is why the result is read into
    // memory before returning.
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain.pdf")));
    if (!plain.open(QIODevice::WriteOnly) || plain.write(pdf) != pdf.size())
        qFatal("cannot write a PDF");
    // Closing writes out what QFile still buffers; without it qpdf could start on a file that is
    // not yet complete.
    plain.close();
    QProcess qpdf;
    // After --encrypt come the user password, the owner password and the key length, and the bare
    // "--" ends the encryption options. A user password that is not empty is what makes the file
    // impossible to open without being asked for it.
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("reader"), QStringLiteral("owner"),
                                        QStringLiteral("256"), QStringLiteral("--"), plain.fileName(),
                                        dir.filePath(QStringLiteral("locked.pdf"))});
    // qFatal ends the whole program here: without the locked file a row would be testing something
    // else, and a helper that returns a value cannot use QVERIFY.
    if (!qpdf.waitForFinished() || qpdf.exitCode() != 0)
        qFatal("qpdf (from scripts/install-deps) could not lock a file");
    QFile locked(dir.filePath(QStringLiteral("locked.pdf")));
    locked.open(QIODevice::ReadOnly);
    return locked.readAll();
}

} // namespace

// Each test gets a BookToRead from Book(), changes its state as needed, opens it with Open() and
// compares what the reader leaves in book.state once closed. Questions are answered ahead of time
// with MessageBox::SetNextAnswer and checked afterwards in MessageBox::Asked(). The opening time
// and the watchdog are static members of CBookOpening, shared by all tests: a test may change
// them, and cleanup() puts them back. The library tests go through CFolionexDlg instead and check
// what was stored.
class HTMLdlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opening_showsTheLoadingPageThenTheBookThreeSecondsLater();
    void tab_walksTheStripLeftToRightThenTheButtonsBelow();
    void pdf_isKnownByItsContent_data();
    void pdf_isKnownByItsContent();
    void openingTimeEndsBeforeTheLoadingPageHasLoaded_theBookLoads_data();
    void openingTimeEndsBeforeTheLoadingPageHasLoaded_theBookLoads();
    void missingLoadingPage_theBookStillLoads();
    void pdfThatCannotBeShown_closesWithTheMessageAtOnce_data();
    void pdfThatCannotBeShown_closesWithTheMessageAtOnce();
    void pdf_loadingPageInTheSchemeWithoutTheEngine_data();
    void pdf_loadingPageInTheSchemeWithoutTheEngine();
    void bookThatNeverLoads_saysSoAndCloses();
    void bookThatCannotOpen_saysSoAtOnce_data();
    void bookThatCannotOpen_saysSoAtOnce();
    void bookWhosePageEnds_saysSoAndKeepsThePlaceStoredBefore();
    void bookNamedInBytesThatAreNotUtf8_opensAndKeepsItsPlace();
    void layout_placesTheBrowserBelowTheStripOrAtTheTop();
    void hiddenStrip_isRememberedForEveryBook();
    void windowRect_reopensWhereTheBookWasClosed();
    void windowRectTooSmall_opensAtTheTemplateSizeAndIsNotStoredAgain();
    void trayButtonAndEscape_hideTheReaderWhileItStaysOpen();
    void background_isTheGradient();
    void rightButton_neverReachesTheBook();

    void markAndExit_reopensAtTheSameOffsetAndTextSize();
    void markAndExit_unreadAnsweredNo_staysUnreadButKeepsThePlace();
    void finished_storesAHundredOnYesOnly();
    void focusedButton_takesSpaceButNotEnter();
    void closedReader_givesBackTheStateItClosedWith();
    void resize_keepsTheProportionOfTheBook();
    void textSize_keepsThePlaceWithinItsFiveLevels();
    void digitKeys_setTheSpeedWhetherOrNotAutoScrollRuns();
    void digitKeys_areTheMainRowWhateverShiftAndTheLayout();
    void keys_reachTheReaderFromTheEngine();
    void autoScroll_movesAPixelPerTickUntilAnotherWindowIsActive();
    void autoScroll_withTheStripHidden_usesTheTextButton();
    void storedSettingsOutOfRange_areClamped_data();
    void storedSettingsOutOfRange_areClamped();
    void pageWithoutBody_readsAsTheTop();
    void pdf_reopensAtTheSameOffsetAtEachTextSize_data();
    void pdf_reopensAtTheSameOffsetAtEachTextSize();
    void pdf_textSizeKeepsThePlaceOnThePageAndResizeTheOffset();
    void pdf_autoScrollMovesAPixelPerTick();
    void pdf_findSaysWhichMatchOfHowMany();

    void library_opensTheBookThenListsItsNewState();
    void library_wakesAndEndsTheReaderWhileItIsOpen();
    void library_endedDuringTheReadersQuestion_storesTheAnswer();

private:
    // A book as the library hands it to the reader, with its stored state.
    BookToRead Book(const std::string& file, const std::string& volume = Std(kVolume)) const;
    // The book after the library has stored state for it, as its next opening reads it.
    BookToRead StoredAndReadBack(const std::string& file, const ReadingState& state) const;
    // Shows the reader for a book; with waitLoaded, until the book has loaded. When the reader
    // closes, book takes the state it gives back, as the library's book does.
    std::unique_ptr<CHTMLdlg> Open(BookToRead& book, bool waitLoaded = true) const;
    // The name is taken relative to the volume's folder, so "../" reaches Books itself and
    // "../../" the temporary folder around it.
    void WriteBook(const QString& name, const QByteArray& content) const;
    // Selects the book's row in the library and opens it ("Open Book"); `reading` runs once
    // the book has loaded in the reader and must close it. Returns when the reader has closed.
    static void OpenFromLibrary(CFolionexDlg& library, const QString& title, const std::function<void(CHTMLdlg&)>& reading);
    // Whether the reader holds any part of the web engine: a view or a profile.
    static bool HasEngine(CHTMLdlg& reader);
    // The offset as the engine itself reports it. Browser()->ScrollTop() is the reader's own
    // figure, which can be ahead of the page; tests compare the two to see that the page followed.
    static int PageTop(CHTMLdlg& reader);
    // The number of the paragraph at the top edge of the page, or -1 when nothing with an id is
    // found there.
    static int ParagraphAtTop(CHTMLdlg& reader);
    // A click on the control with this command id, as the user makes it.
    static void Click(CHTMLdlg& reader, unsigned id) { QTest::mouseClick(reader.Control(id), Qt::LeftButton); }
    // Scrolls and waits until the engine shows the offset.
    static void ScrollAndWait(CHTMLdlg& reader, int offset);

    // Holds the books, written once in initTestCase() and shared by all tests, so a test that
    // moves or adds a file must not leave the others without theirs.
    QTemporaryDir m_dir;
    QString m_books;
    // Replaced in init(), so that settings and places stored by one test or row are not there for
    // the next.
    std::unique_ptr<ScopedConfigHome> m_config;
};

void HTMLdlgTest::initTestCase()
{
    m_books = m_dir.filePath(QStringLiteral("Books"));
    QVERIFY(QDir().mkpath(m_books + QLatin1Char('/') + kVolume));
    // The loading page lies in Books itself, beside the volumes and not in one of them.
    FX_CHECKED(WriteBook(QStringLiteral("../Loading.html"), "<!DOCTYPE html><html><body><p>Loading...</p></body></html>"));
    FX_CHECKED(WriteBook(kLongBook, LongBook()));
    // One text field for the keyboard test, and a list of the mouse buttons pressed for the right
    // button test. In the browser's numbering button 0 is the left and 2 the right.
    FX_CHECKED(WriteBook(kFormBook, "<!DOCTYPE html><html><body><p>Name: <input id=\"field\"></p><script>window.presses = [];"
                                    " document.addEventListener('mousedown', function (e) { presses.push(e.button); });"
                                    "</script></body></html>"));
    // The script never returns, so this page never finishes loading and only the watchdog can end
    // its opening.
    FX_CHECKED(WriteBook(kEndlessBook, "<!DOCTYPE html><html><body><p>Forever</p><script>for (;;) {}</script></body></html>"));
    // An SVG document has no body element, which is where a page's scroll position is usually
    // looked for, and at 3000 by 3000 it is larger than the window, so it could be scrolled.
    FX_CHECKED(WriteBook(kDrawing, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3000\" height=\"3000\">"
                                   "<rect width=\"3000\" height=\"3000\" fill=\"teal\"/></svg>"));
    // The broken PDFs below are all made from this one, so that each differs from a good file in a
    // single way.
    const QByteArray pdf = PdfWriter::Write(kPdfPages);
    FX_CHECKED(WriteBook(kPdfBook, pdf));
    FX_CHECKED(WriteBook(QStringLiteral("Jane Doe - Loud Print.PDF"), pdf));
    FX_CHECKED(WriteBook(QStringLiteral("Jane Doe - Web Print.pdf"), "<!DOCTYPE html><html><body><p>Not a PDF</p></body></html>"));
    // A PDF keeps its table of objects at its end, so the first third has the right beginning but
    // lacks what a viewer needs to find the pages.
    FX_CHECKED(WriteBook(QStringLiteral("Jane Doe - Torn Print.pdf"), pdf.left(pdf.size() / 3)));
    FX_CHECKED(WriteBook(QStringLiteral("Jane Doe - Blank Print.pdf"), QByteArray()));
    FX_CHECKED(WriteBook(QStringLiteral("Jane Doe - Locked Print.pdf"), Locked(pdf)));
    // Pages of 200 inches square, the most a PDF allows: a few hundred bytes that would be
    // drawn as gigabytes.
    FX_CHECKED(WriteBook(QStringLiteral("Jane Doe - Giant Print.pdf"),
                         QByteArray(pdf).replace("/MediaBox [0 0 300.00 400.00]", "/MediaBox [0 0 14400 14400]")));
    // The slash is added only now, as WriteBook puts in its own. From here on m_books is the
    // prefix the reader is given and names are joined to directly; a later WriteBook makes two
    // slashes in a row, which the file system reads as one.
    m_books += QLatin1Char('/');
    // Shortens the loading page's time for the tests at large. A test about that time sets its own
    // value, and cleanup() brings this one back.
    CBookOpening::s_nOpenBookMs = kTestOpenBookMs;
    CBookOpening::s_nLoadWatchdogMs = kLoadWatchdogMs;
}

void HTMLdlgTest::init()
{
    m_config = std::make_unique<ScopedConfigHome>();
    // The list of questions asked belongs to the whole program; without this a test would also
    // count those of the test before it.
    MessageBox::ClearAsked();
}

// Qt Test calls this after a failed test too, so a shortened time cannot leak into the next one
// however the test ended.
void HTMLdlgTest::cleanup()
{
    CBookOpening::s_nOpenBookMs = kTestOpenBookMs;
    CBookOpening::s_nLoadWatchdogMs = kLoadWatchdogMs;
}

void HTMLdlgTest::WriteBook(const QString& name, const QByteArray& content) const
{
    // A failed open returns from this function alone, so callers that depend on the file wrap the
    // call in FX_CHECKED. An existing file is emptied first, which lets a test with several rows
    // write the same one again.
    QFile file(m_books + QLatin1Char('/') + kVolume + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

BookToRead HTMLdlgTest::Book(const std::string& file, const std::string& volume) const
{
    return BookIn(Std(m_books), volume, file);
}

// The state goes through the registry and comes back by way of Book(), so a field that is not
// stored, or is changed by storing, shows up as a difference. Passing book.state on directly would
// hide that.
BookToRead HTMLdlgTest::StoredAndReadBack(const std::string& file, const ReadingState& state) const
{
    std::vector<std::unique_ptr<CBookRecord>> stored;
    stored.push_back(std::make_unique<CBookRecord>(Std(kVolume), file));
    stored.front()->SetState(state);
    // Only a warning, as QVERIFY cannot be used in a function that returns a value; the
    // comparisons in the calling test then fail.
    if (!StoreReadingStates(stored))
        qWarning("the book's state was not stored");
    return Book(file);
}

// Gives null when the book has not loaded in time, so callers verify the pointer before using it.
// With waitLoaded false the reader comes back right after being shown, for tests that look at the
// loading page or expect the opening to fail.
std::unique_ptr<CHTMLdlg> HTMLdlgTest::Open(BookToRead& book, bool waitLoaded) const
{
    auto reader = std::make_unique<CHTMLdlg>(nullptr, book, Std(m_books));
    // Hooked up before the window shows, so that a reader which closes by itself hands its state
    // back too. The book is written to at the close and must therefore outlive the reader.
    TakeStateWhenClosed(*reader, book);
    reader->show();
    // Being loaded is not enough: the window takes no input until it is enabled again, and a click
    // or key sent before that would be lost.
    if (waitLoaded && !WaitFor([&] { return reader->IsLoaded() && reader->isEnabled() && reader->Browser()->isVisible(); }))
        return nullptr;
    return reader;
}

bool HTMLdlgTest::HasEngine(CHTMLdlg& reader)
{
    // Looks through all descendants, and counts a profile without a view, since creating a profile
    // already brings in part of the engine.
    return !reader.findChildren<QWebEngineView*>().isEmpty() || !reader.findChildren<QWebEngineProfile*>().isEmpty();
}

int HTMLdlgTest::PageTop(CHTMLdlg& reader)
{
    // The engine can stand at a fraction of a CSS pixel when the page is zoomed, hence the
    // rounding.
    return qRound(RunJs(reader.Browser()->View()->page(), QStringLiteral("document.scrollingElement.scrollTop")).toDouble());
}

int HTMLdlgTest::ParagraphAtTop(CHTMLdlg& reader)
{
    // The point is 20 pixels in, beyond the body's margin of 8, and 4 down. From the element hit
    // there the script climbs to the nearest one with an id, so "p37" gives 37. Between two
    // paragraphs it may reach the top without finding an id and give -1.
    return RunJs(reader.Browser()->View()->page(),
                 QStringLiteral("(function () { var e = document.elementFromPoint(20, 4);"
                                " while (e && !e.id) e = e.parentElement; return e ? Number(e.id.slice(1)) : -1; })()"))
        .toInt();
}

void HTMLdlgTest::ScrollAndWait(CHTMLdlg& reader, int offset)
{
    reader.ScrollToPosition(offset);
    // The reader's own figure changes at once, while the page follows in the engine's process;
    // hence a plain comparison here and a wait below.
    QCOMPARE(reader.Browser()->ScrollTop(), offset);
    const double zoom = CExplorer1::kZoomFactors[reader.Browser()->ZoomLevel()];
    // The difference is measured in screen pixels, with one allowed. Both offsets are whole CSS
    // pixels: at a factor of 1.2 a difference of one counts as 1.2 and is still waited out, while
    // at 1.0 or less it passes.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(reader) - offset) * zoom <= 1.01, kEngineMs);
}

void HTMLdlgTest::tab_walksTheStripLeftToRightThenTheButtonsBelow()
{
    auto book = Book(Std(kLongBook));
    CHTMLdlg reader(nullptr, book, Std(m_books));
    // The order on screen, from the strip's left end to the buttons below the browser. A control
    // added to the window needs its place here as well.
    const unsigned order[] = {CHTMLdlg::IDC_AUTOSCROLL, CHTMLdlg::IDC_SPEED, CHTMLdlg::IDC_SMALLER,
                              CHTMLdlg::IDC_LARGER, CHTMLdlg::IDC_CONTENTS, CHTMLdlg::IDC_SEARCH, CHTMLdlg::IDC_PRINT,
                              CHTMLdlg::IDC_PREVIEW, CHTMLdlg::IDCANCEL, CHTMLdlg::IDC_TRAY,
                              CHTMLdlg::IDOK, CHTMLdlg::IDC_OPTIONS, CHTMLdlg::IDC_AUTOSCROLL_TEXT};
    QWidget* widget = reader.Control(order[0]);
    QVERIFY(widget);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // The focus chain also holds widgets that Tab passes over, such as labels, so those are
        // skipped. The chain is a ring: the check against the starting widget ends the search when
        // nothing else in it takes the focus.
        QWidget* next = widget->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus && next != widget)
            next = next->nextInFocusChain();
        QVERIFY2(next == reader.Control(order[i]), qPrintable(QStringLiteral("after control %1").arg(order[i - 1])));
        widget = next;
    }
}

void HTMLdlgTest::opening_showsTheLoadingPageThenTheBookThreeSecondsLater()
{
    // The time this test is about, in place of the short one the other tests use.
    CBookOpening::s_nOpenBookMs = 3000;
    auto book = Book(Std(kLongBook));
    CHTMLdlg reader(nullptr, book, Std(m_books));
    struct Completion {
        QString file;
        qint64 ms;
        bool enabled;
    };
    QList<Completion> completions;
    QElapsedTimer clock;
    // Connected before the window shows, so that the loading page's completion is caught as well.
    // The enabled state is noted inside the signal, which tells whether the window was already
    // usable when the book's completion was announced, rather than some time later.
    connect(reader.Browser(), &CExplorer1::DocumentComplete, &reader, [&] {
        completions.append({reader.Browser()->View()->url().fileName(), clock.elapsed(), reader.isEnabled()});
    });

    clock.start();
    reader.show();
    // The engine starts with the loading page, as the window shows.
    QList<qint64> bookAsked;
    // Notes the moment the engine turned to the book, apart from the moment it finished loading
    // it: the first is set by the opening time, the second also depends on the machine.
    connect(reader.Browser()->View()->page(), &QWebEnginePage::urlChanged, &reader, [&](const QUrl& url) {
        if (url.fileName() == kLongBook)
            bookAsked.append(clock.elapsed());
    });
    QVERIFY(!reader.isEnabled());
    // Until the book has loaded the window takes no input, its keys included.
    QVERIFY(QTest::qWaitForWindowActive(&reader));
    // H would hide the strip if the window took it. Keys go to the view's focus proxy, the
    // engine's own widget, since that is the one that has the keyboard.
    QTest::keyClick(reader.Browser()->View()->focusProxy(), Qt::Key_H);
    QVERIFY(!reader.IsToolbarHidden());
    QTRY_VERIFY_WITH_TIMEOUT(completions.size() == 2, kEngineMs);
    QCOMPARE(completions[0].file, QStringLiteral("Loading.html"));
    QVERIFY(!completions[0].enabled);
    QCOMPARE(completions[1].file, kLongBook);
    QVERIFY(completions[1].enabled); // enabled by that very completion
    QCOMPARE(bookAsked.size(), 1);
    // A little under 3000, so that a timer firing slightly early does not fail the test.
    QVERIFY2(bookAsked[0] >= 2900, qPrintable(QString::number(bookAsked[0])));
    QVERIFY(completions[0].ms < bookAsked[0]);
    QVERIFY(reader.IsLoaded());
    QCOMPARE(reader.windowTitle(), QStringLiteral("Long Book"));
}

void HTMLdlgTest::pdf_isKnownByItsContent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("pdf");
    QTest::newRow(".pdf") << kPdfBook << true;
    QTest::newRow(".PDF") << QStringLiteral("Jane Doe - Loud Print.PDF") << true;
    // The name says PDF but the content is a web page, so this book must go to the engine.
    QTest::newRow(".pdf holding HTML") << QStringLiteral("Jane Doe - Web Print.pdf") << false;
}

void HTMLdlgTest::pdf_isKnownByItsContent()
{
    QFETCH(QString, file);
    QFETCH(bool, pdf);
    auto book = Book(Std(file));
    auto reader = Open(book, false);
    // Loaded once the book itself is shown, not at the loading page, which for a PDF book is
    // drawn without the engine.
    QSignalSpy completed(reader->Browser(), &CExplorer1::DocumentComplete);
    // The first completion is the loading page's. What is checked next holds between the two
    // completions, which is why the book was opened without waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), kEngineMs);
    QVERIFY(!reader->IsLoaded());
    QCOMPARE(HasEngine(*reader), !pdf);
    if (!pdf)
        QCOMPARE(reader->Browser()->View()->url().fileName(), QStringLiteral("Loading.html"));
    QTRY_VERIFY_WITH_TIMEOUT(reader->IsLoaded() && reader->isEnabled(), kEngineMs);
    // The PDF view exists just for PDF books, and the tests use its presence to tell the two kinds
    // apart.
    QCOMPARE(reader->Browser()->PdfView() != nullptr, pdf);
    QCOMPARE(HasEngine(*reader), !pdf);
    if (!pdf)
        QVERIFY(reader->Browser()->View()->isVisible());
    // Every control works for a PDF as for any book.
    for (const unsigned id : {CHTMLdlg::IDC_LARGER, CHTMLdlg::IDC_SMALLER, CHTMLdlg::IDC_SEARCH, CHTMLdlg::IDC_PREVIEW,
                              CHTMLdlg::IDC_AUTOSCROLL, CHTMLdlg::IDC_AUTOSCROLL_TEXT, CHTMLdlg::IDC_PRINT})
        QVERIFY(reader->Control(id)->isEnabledTo(reader.get()));
    // The view must have the keyboard, or the reader's keys would do nothing until the user
    // clicked into the book.
    if (pdf)
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reader->Browser()->PdfView()));
}

void HTMLdlgTest::openingTimeEndsBeforeTheLoadingPageHasLoaded_theBookLoads_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("pdf") << kPdfBook;
    QTest::newRow("html") << kLongBook;
}

void HTMLdlgTest::openingTimeEndsBeforeTheLoadingPageHasLoaded_theBookLoads()
{
    QFETCH(QString, file);
    // The loading page still on its way when the book is due, as on a slow machine.
    CBookOpening::s_nOpenBookMs = 1;
    auto book = Book(Std(file));
    auto reader = Open(book);
    QVERIFY(reader);
    // The PDF row must get through without the engine even when its loading page was cut short;
    // the other row must have ended on the book and not on the loading page.
    if (reader->Browser()->PdfView()) {
        QVERIFY(!HasEngine(*reader));
    } else {
        QCOMPARE(reader->Browser()->View()->url().fileName(), file);
    }
}

void HTMLdlgTest::missingLoadingPage_theBookStillLoads()
{
    const QString loading = m_books + QStringLiteral("Loading.html");
    const QString aside = loading + QStringLiteral(".aside");
    // Moved aside and not deleted, since the other tests share the file. The guard moves it back
    // even when a failed check leaves the function early.
    QVERIFY(QFile::rename(loading, aside));
    const auto restore = qScopeGuard([&] { QFile::rename(aside, loading); });
    auto book = Book(Std(kLongBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->View()->url().fileName(), kLongBook);
}

void HTMLdlgTest::pdfThatCannotBeShown_closesWithTheMessageAtOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("truncated") << QStringLiteral("Jane Doe - Torn Print.pdf");
    QTest::newRow("empty") << QStringLiteral("Jane Doe - Blank Print.pdf");
    QTest::newRow("locked by a password") << QStringLiteral("Jane Doe - Locked Print.pdf");
    QTest::newRow("pages too large to draw") << QStringLiteral("Jane Doe - Giant Print.pdf");
}

void HTMLdlgTest::pdfThatCannotBeShown_closesWithTheMessageAtOnce()
{
    QFETCH(QString, file);
    auto book = Book(Std(file));
    // Values other than the defaults, so that a failed opening which overwrote the reader's place
    // would be seen.
    book.state.progress.isReading = 1;
    book.state.offset = 1234;
    book.state.progress.percent = 12;
    // Set before the opening, as the message comes up while the test is waiting in the event loop
    // and has no chance to answer it there.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    QElapsedTimer clock;
    clock.start();
    auto reader = Open(book, false);
    QSignalSpy finished(reader.get(), &QDialog::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEngineMs);
    // Long before the watchdog.
    QVERIFY2(clock.elapsed() < Scaled(10000), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Cannot Load this Book!!!")));
    QVERIFY(!reader->IsLoaded());
    QVERIFY(!HasEngine(*reader));
    QCOMPARE(book.state.offset, 1234);
    QCOMPARE(book.state.progress.percent, 12);
    QCOMPARE(book.state.progress.isReading, 1);
}

void HTMLdlgTest::pdf_loadingPageInTheSchemeWithoutTheEngine_data()
{
    QTest::addColumn<int>("scheme");
    for (const ColourScheme scheme : {ColourScheme::Day, ColourScheme::Sepia, ColourScheme::Night})
        QTest::newRow(SchemeName(scheme).data()) << static_cast<int>(scheme);
}

// A PDF book shows without the web engine from its loading page on: that page is drawn in the
// colour scheme's colours, follows a change of scheme, and the book then opens as ever.
void HTMLdlgTest::pdf_loadingPageInTheSchemeWithoutTheEngine()
{
    QFETCH(int, scheme);
    // Written before the reader is made, so that the loading page has the scheme from its first
    // picture on.
    QVERIFY(WriteValue(CCurrentUserRegistryObject(), kColourScheme, static_cast<std::int32_t>(scheme)));
    CBookOpening::s_nOpenBookMs = 4000; // long enough to look at the loading page
    auto book = Book(Std(kPdfBook));
    auto reader = Open(book, false);
    bool engineSeen = false;
    // Looks at every completion, so an engine created for a while and dropped again before the end
    // is noticed too.
    connect(reader->Browser(), &CExplorer1::DocumentComplete, reader.get(), [&] { engineSeen |= HasEngine(*reader); });

    // The scheme's page with its text in the middle, the whole view over; by day the loading
    // page's own dark blue at the top and white text.
    const auto showsScheme = [&](ColourScheme shown) {
        // Without an alpha channel the pixels can be compared directly with the scheme's opaque
        // colours.
        const QImage picture = reader->Browser()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const SchemeColours colours = ColoursOf(shown);
        const bool day = shown == ColourScheme::Day;
        const QColor text = day ? QColor(Qt::white) : GdiDraw::ToQColor(colours.text);
        int ink = 0;
        // Every second pixel both ways is a quarter of the picture, enough to find text. Only
        // pixels of exactly the text's colour count; the blended edges of the letters do not.
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2)
                ink += QColor(picture.pixel(x, y)) == text;
        }
        const QColor top(picture.pixel(2, 2));
        const QColor bottom(picture.pixel(picture.width() - 3, picture.height() - 3));
        // By day the ground is a gradient, so its top is judged by kind: a blue such as (23, 106,
        // 170) has 147 more blue than red and a lightness of about 96, and passes. The other
        // schemes are one flat colour, so the first and last corner must both be exactly the
        // page's.
        const bool ground = day ? top.blue() > top.red() + 100 && top.lightness() < 120
                                : top == GdiDraw::ToQColor(colours.page) && bottom == top;
        return picture.width() > 100 && ground && ink > 20;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reader->Browser()->isVisible(), kEngineMs);
    QTRY_VERIFY(showsScheme(static_cast<ColourScheme>(scheme)));
    QVERIFY(!reader->IsLoaded());
    // Moves on to the next scheme while the loading page is up. The check below does not wait, as
    // grab() paints the widget afresh and must already use the new colours.
    reader->OnColourScheme();
    const ColourScheme next = NextScheme(static_cast<ColourScheme>(scheme));
    QVERIFY(showsScheme(next));

    QTRY_VERIFY_WITH_TIMEOUT(reader->IsLoaded() && reader->isEnabled(), kEngineMs);
    QVERIFY(reader->Browser()->PdfView());
    QVERIFY(reader->Browser()->PdfView()->isVisible());
    QVERIFY(!engineSeen);
    QVERIFY(!HasEngine(*reader));
    QCOMPARE(reader->Browser()->Scheme(), next);
}

void HTMLdlgTest::bookThatNeverLoads_saysSoAndCloses()
{
    // With the page that never completes, this time is what decides when the reader gives up; the
    // test shortens it so as not to sit through the full one.
    CBookOpening::s_nLoadWatchdogMs = Scaled(2500); // after the book has been asked for
    auto book = Book(Std(kEndlessBook));
    book.state.offset = 1234;
    book.state.progress.percent = 12;
    // The window's place is part of the state that must come back untouched when the book was not
    // shown.
    book.state.window = {50, 60, 700, 600};
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    auto reader = Open(book, false);
    QSignalSpy finished(reader.get(), &QDialog::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEngineMs);
    // The result is Accepted even though the opening failed, so the result code does not tell
    // failure from a normal close; End().outcome does.
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
    QVERIFY(!reader->isVisible());
    QVERIFY(!reader->IsLoaded());
    // A book never shown is not asked about: nothing of it was read.
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Cannot Load this Book!!!")));
    // Nothing of the book was seen, so nothing of its place changes.
    QCOMPARE(book.state.offset, 1234);
    QCOMPARE(book.state.progress.percent, 12);
    QCOMPARE(book.state.window, (Rect{50, 60, 700, 600}));
    QCOMPARE(book.state.progress.isReading, 0);
}

void HTMLdlgTest::bookThatCannotOpen_saysSoAtOnce_data()
{
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("linkTarget"); // the file is made a symbolic link to this path, relative to Books
    QTest::addColumn<bool>("pipe"); // that target is made a named pipe

    QTest::newRow("missing") << kVolume << "Jane Doe - Gone.htm"
                             << "" << false;
    QTest::newRow("name outside the Books folder") << ".."
                                                   << "Outside - Secret.htm"
                                                   << "" << false;
    QTest::newRow("link to nothing") << kVolume << "Jane Doe - Dangling.htm"
                                     << "../nothing.htm" << false;
    QTest::newRow("link to a pipe") << kVolume << "Jane Doe - Pipe.htm"
                                    << "../pipe" << true;
}

void HTMLdlgTest::bookThatCannotOpen_saysSoAtOnce()
{
    QFETCH(QString, volume);
    QFETCH(QString, file);
    QFETCH(QString, linkTarget);
    QFETCH(bool, pipe);
    // Lies beside the Books folder, just where the volume ".." leads. The file exists and could be
    // displayed, so what this row tests is that its place is refused, not that it is missing.
    WriteBook(QStringLiteral("../../Outside - Secret.htm"), "<!DOCTYPE html><html><body><p>Not a book</p></body></html>");
    // Opening a pipe for reading blocks until something writes to it. A reader that simply opened
    // the file would hang here, and no message would come.
    if (pipe)
        QCOMPARE(mkfifo(QFile::encodeName(m_books + linkTarget).constData(), 0600), 0);
    // The link itself lies in the volume under an ordinary name; only what it points to makes the
    // book impossible to open.
    if (!linkTarget.isEmpty())
        QVERIFY(QFile::link(m_books + linkTarget, m_books + volume + QLatin1Char('/') + file));

    CBookOpening::s_nLoadWatchdogMs = 600000; // only the failure itself may end it
    auto book = Book(Std(file), Std(volume));
    book.state.offset = 1234;
    book.state.progress.percent = 12;
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    auto reader = Open(book, false);
    QSignalSpy finished(reader.get(), &QDialog::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEngineMs);
    // Closed without the bookmark question: an unread book stays unread.
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Cannot Load this Book!!!")));
    // Tells this end apart from an ordinary close, which the library could not do from the
    // dialog's result.
    QCOMPARE(reader->End().outcome, ReadingOutcome::CouldNotLoad);
    QCOMPARE(book.state.progress.isReading, 0);
    QCOMPARE(book.state.offset, 1234);
    QCOMPARE(book.state.progress.percent, 12);
    // Whatever else the view holds, it must not have gone to the file outside Books.
    QVERIFY(reader->Browser()->View()->url().fileName() != QStringLiteral("Outside - Secret.htm"));
}

void HTMLdlgTest::bookWhosePageEnds_saysSoAndKeepsThePlaceStoredBefore()
{
    auto book = Book(Std(kLongBook));
    book.state.progress.isReading = 1;
    book.state.progress.percent = 5;
    book.state.offset = 300;
    auto reader = Open(book);
    QVERIFY(reader);
    // Waits until the stored place is restored, so that the scroll that follows starts from a
    // settled book and is not undone by the restoring.
    QTRY_COMPARE_WITH_TIMEOUT(reader->Browser()->ScrollTop(), 300, kEngineMs);
    reader->ScrollToPosition(2000); // read on, no layout since
    QSignalSpy finished(reader.get(), &QDialog::finished);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    // The pid must be positive before it goes to kill(): zero would mean the test's own process
    // group, and a negative number another group.
    const qint64 renderer = reader->Browser()->View()->page()->renderProcessPid();
    QVERIFY(renderer > 0);
    // SIGKILL cannot be caught, so the engine's process ends as in a crash, with no chance to say
    // goodbye to the page.
    QCOMPARE(kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kEngineMs);
    QCOMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Cannot Load this Book!!!")});
    // The place is the 300 from before, not the 2000 scrolled to since: with the page gone its
    // height can no longer be asked, and a percentage from it would be wrong.
    QCOMPARE(book.state.offset, 300);
    QCOMPARE(book.state.progress.percent, 5);
    QCOMPARE(book.state.progress.isReading, 1);
}

void HTMLdlgTest::bookNamedInBytesThatAreNotUtf8_opensAndKeepsItsPlace()
{
    // "Café" written in Latin-1, as an old archive may leave it.
    const std::string name = "Jane Doe - Caf\xe9.htm";
    // Joined as bytes, not by way of QString: a lone 0xe9 is not valid UTF-8 and would not survive
    // the conversion there and back.
    const QByteArray path = QFile::encodeName(m_books + kVolume) + '/' + QByteArray::fromStdString(name);
    // Removed here: a name Qt cannot read back would keep the temporary folder from going.
    const auto removeBook = qScopeGuard([&] { ::unlink(path.constData()); });
    {
        // Plain POSIX calls take the path's bytes as they are, which QFile, with its QString name,
        // would not.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray book = LongBook();
        QCOMPARE(::write(fd, book.constData(), static_cast<std::size_t>(book.size())), static_cast<ssize_t>(book.size()));
        ::close(fd);
    }
    auto book = Book(name);
    book.state.progress.isReading = 1;
    {
        auto reader = Open(book);
        QVERIFY(reader);
        QCOMPARE(reader->Browser()->View()->title(), QStringLiteral("Long Book"));
        ScrollAndWait(*reader, 3000);
        Click(*reader, CHTMLdlg::IDOK);
    }
    QVERIFY(MessageBox::Asked().isEmpty());
    // The raw byte is in the name the state is stored under as well, so this also checks that
    // storing and reading agree on the key.
    book = StoredAndReadBack(name, book.state);
    QCOMPARE(book.state.offset, 3000);
    auto reader = Open(book);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->ScrollTop(), 3000);
    Click(*reader, CHTMLdlg::IDOK);
}

void HTMLdlgTest::layout_placesTheBrowserBelowTheStripOrAtTheTop()
{
    auto book = Book(Std(kFormBook));
    auto reader = Open(book);
    QVERIFY(reader);
    auto* options = static_cast<QPushButton*>(reader->Control(CHTMLdlg::IDC_OPTIONS));
    auto* autoScrollText = reader->Control(CHTMLdlg::IDC_AUTOSCROLL_TEXT);
    // With a window 600 high and a button of 24, bottom is 600 - 10 - 24 = 566. The browser then
    // runs from 80 to 566 below the strip, or from 10 when it is hidden, and the buttons stand at
    // 570.
    const auto check = [&](bool hidden) {
        const int top = hidden ? 10 : 80;
        const int bottom = reader->height() - 10 - options->height();
        const QRect expected(10, top, reader->width() - 20, bottom - top);
        // Layout follows a resize or a toggle after a delay, so the first comparison waits; the
        // rest belong to the same layout and are compared at once.
        QTRY_COMPARE(reader->Browser()->geometry(), expected);
        QVERIFY(reader->Browser()->isVisible());
        QCOMPARE(reader->BrowserRect(), expected);
        QCOMPARE(options->pos(), QPoint(10, bottom + 4));
        QCOMPARE(autoScrollText->pos(), QPoint(10 + options->width() + 2, bottom + 4));
        QCOMPARE(options->text(), hidden ? QStringLiteral("Show Options") : QStringLiteral("Hide Options"));
        QCOMPARE(autoScrollText->isVisible(), hidden);
        for (const unsigned id : {CHTMLdlg::IDC_PRINT, CHTMLdlg::IDC_PREVIEW, CHTMLdlg::IDC_SEARCH, CHTMLdlg::IDC_LARGER,
                                  CHTMLdlg::IDC_SMALLER, CHTMLdlg::IDC_AUTOSCROLL, CHTMLdlg::IDCANCEL, CHTMLdlg::IDC_TRAY,
                                  CHTMLdlg::IDOK})
            QCOMPARE(reader->Control(id)->isVisible(), !hidden);
    };
    check(false);
    QTest::mouseClick(options, Qt::LeftButton);
    check(true);
    // Resized with the strip hidden, so that the new size must be laid out without bringing the
    // strip back.
    reader->resize(reader->width() + 90, reader->height() + 40);
    check(true);
    QTest::mouseClick(options, Qt::LeftButton);
    check(false);
}

void HTMLdlgTest::hiddenStrip_isRememberedForEveryBook()
{
    {
        auto book = Book(Std(kFormBook));
        auto reader = Open(book);
        QVERIFY(reader);
        QVERIFY(!reader->IsToolbarHidden());
        // The reader goes out of scope after this without being closed by one of its buttons, so
        // the setting must not depend on the book being marked or finished.
        Click(*reader, CHTMLdlg::IDC_OPTIONS);
        QVERIFY(reader->IsToolbarHidden());
    }
    std::int32_t stored = -1;
    QVERIFY(RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "HideTb", stored, -1));
    QCOMPARE(stored, 1);

    // Another book, as after a restart: the value is all there is.
    auto book = Book(Std(kLongBook));
    // Not waited for: the strip must be hidden from the start, not just once the book has loaded.
    auto reader = Open(book, false);
    QVERIFY(reader->IsToolbarHidden());
    QTRY_COMPARE(reader->Browser()->y(), 10);
    QVERIFY(!reader->Control(CHTMLdlg::IDOK)->isVisible());
}

void HTMLdlgTest::windowRect_reopensWhereTheBookWasClosed()
{
    auto book = Book(Std(kLongBook));
    // A new book carries this marker instead of a real rectangle, and the reader then chooses the
    // size itself.
    QCOMPARE(book.state.window, CBookRecord::kUnplacedWindow);
    book.state.progress.isReading = 1; // Mark && Exit asks nothing
    QRect closedFrame;
    {
        auto reader = Open(book);
        QVERIFY(reader);
        // Never placed: the size of the window's template.
        const CDialogUnits units(CDialogUnits::DialogFont(QStringLiteral("Arial"), 10));
        // The template is measured in dialog units, which stand for fractions of the font's size,
        // so the pixels have to be worked out with the window's own font.
        QCOMPARE(reader->size(), units.MapSize(CHTMLdlg::kDefaultWidthDu, CHTMLdlg::kDefaultHeightDu));
        reader->setGeometry(120, 90, 720, 560);
        // 720 less the margin of 10 on either side. Reaching it shows that the layout for the new
        // size has run before the window is closed.
        QTRY_COMPARE(reader->Browser()->width(), 700);
        closedFrame = reader->frameGeometry();
        Click(*reader, CHTMLdlg::IDOK);
    }
    const Rect stored = book.state.window;
    // The whole window, frame included.
    QCOMPARE(QRect(stored.left, stored.top, stored.right - stored.left, stored.bottom - stored.top), closedFrame);
    auto reader = Open(book, false);
    QTRY_COMPARE(reader->frameGeometry(), closedFrame);
    // Compared along with the frame: if the stored rectangle were taken for the client area, the
    // window would grow by its frame at each opening.
    QCOMPARE(reader->geometry(), QRect(120, 90, 720, 560));

    // A place off every screen (one taken away since) is not taken: the window stays in reach.
    book.state.window = {5000, 4000, 5700, 4500};
    auto elsewhere = Open(book, false);
    // The rectangle 5000, 4000 is as well formed as a good one and merely out of sight, so it has
    // to be checked against the screens.
    QVERIFY(QGuiApplication::primaryScreen()->geometry().intersects(elsewhere->frameGeometry()));
    QCOMPARE(elsewhere->size(), CDialogUnits(CDialogUnits::DialogFont(QStringLiteral("Arial"), 10)).MapSize(CHTMLdlg::kDefaultWidthDu, CHTMLdlg::kDefaultHeightDu));
}

void HTMLdlgTest::windowRectTooSmall_opensAtTheTemplateSizeAndIsNotStoredAgain()
{
    const CDialogUnits units(CDialogUnits::DialogFont(QStringLiteral("Arial"), 10));
    const QSize minimum = units.MapSize(CHTMLdlg::kMinimumWidthDu, CHTMLdlg::kMinimumHeightDu);
    auto book = Book(Std(kLongBook));
    book.state.progress.isReading = 1;
    // Right less left and bottom less top are both 1, so the rectangle is not empty but no window
    // could be used at that size.
    book.state.window = {300, 200, 301, 201}; // 1 x 1, as a damaged record held it
    {
        auto reader = Open(book);
        QVERIFY(reader);
        QCOMPARE(reader->size(), units.MapSize(CHTMLdlg::kDefaultWidthDu, CHTMLdlg::kDefaultHeightDu));
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The place is given up together with the size: the window opens in the middle of the
        // screen, not at 300, 200. A few pixels are allowed for the frame and for rounding.
        QVERIFY((reader->frameGeometry().center() - centre).manhattanLength() <= 8);
        // Nor can the window itself be made that small, whoever asks.
        reader->resize(1, 1);
        QCOMPARE(reader->size(), minimum);
        Click(*reader, CHTMLdlg::IDOK);
    }
    // The window was closed at its smallest size, and the stored rectangle includes the frame, so
    // it can be larger than the minimum but not smaller.
    const Rect& stored = book.state.window;
    QVERIFY(stored.right - stored.left >= minimum.width());
    QVERIFY(stored.bottom - stored.top >= minimum.height());
}

void HTMLdlgTest::trayButtonAndEscape_hideTheReaderWhileItStaysOpen()
{
    auto book = Book(Std(kFormBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    // Offscreen there is no tray host: the window is minimised instead, so that it can come back.
    const auto hidden = [&] { return !reader->isVisible() || reader->isMinimized(); };
    Click(*reader, CHTMLdlg::IDC_TRAY);
    QTRY_VERIFY(hidden());
    // Brings the window back by the tray's own path, so that Escape below starts from a window
    // that is up and active again.
    CSystemTray::RestoreWindowFromTray(reader.get(), kProgramKey, false, false);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    QVERIFY(!hidden());
    QTest::keyClick(reader->Browser()->View()->focusProxy(), Qt::Key_Escape);
    QTRY_VERIFY(hidden());
    // Only hidden: the book is still open.
    QCOMPARE(reader->result(), 0);
    // Hiding is not closing, so the question about marking the book must not have come up.
    QVERIFY(MessageBox::Asked().isEmpty());
}

void HTMLdlgTest::background_isTheGradient()
{
    auto book = Book(Std(kFormBook));
    auto reader = Open(book, false);
    // Column 2 lies in the left margin, where no control stands in front of the background: the
    // browser and the buttons start at 10.
    const QImage picture = reader->grab().toImage();
    QCOMPARE(picture.pixelColor(2, 0), QColor(23, 106, 170));
    QCOMPARE(picture.pixelColor(2, picture.height() - 1), QColor(173, 220, 247));
    // The bands run down the window: each line is as light as the one above, or lighter.
    for (int y = 1; y < picture.height(); ++y)
        QVERIFY(picture.pixelColor(2, y).blue() >= picture.pixelColor(2, y - 1).blue());
}

void HTMLdlgTest::rightButton_neverReachesTheBook()
{
    auto book = Book(Std(kFormBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    QWidget* engine = reader->Browser()->View()->focusProxy();
    // A double click is an event of its own kind in Qt and has to be held back separately from a
    // single one.
    QTest::mouseClick(engine, Qt::RightButton, {}, QPoint(40, 60));
    QTest::mouseDClick(engine, Qt::RightButton, {}, QPoint(40, 60));
    // Serves as the marker: input reaches the page in order, so once this press is in the list, a
    // right press sent earlier would be there too, as a 2 before the 0.
    QTest::mouseClick(engine, Qt::LeftButton, {}, QPoint(40, 60));
    // The left press arrives; no right press came before it.
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(reader->Browser()->View()->page(), QStringLiteral("presses.join()")).toString(), QStringLiteral("0"), kEngineMs);
}

void HTMLdlgTest::markAndExit_reopensAtTheSameOffsetAndTextSize()
{
    auto book = Book(Std(kLongBook));
    // Not the level 2 a book starts with, so that a size which was not restored would be noticed.
    book.state.textSize = 3;
    {
        auto reader = Open(book);
        QVERIFY(reader);
        QCOMPARE(reader->Browser()->ZoomLevel(), 3);
        FX_CHECKED(ScrollAndWait(*reader, 5000));
        int height = 0;
        // Also fetches the height, from which the percentage stored at the close is worked out
        // again below.
        QCOMPARE(reader->GetScrollPosition(height), 5000);
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        Click(*reader, CHTMLdlg::IDOK);
        QVERIFY(!reader->isVisible());
        QCOMPARE(reader->result(), int(QDialog::Accepted));
        QCOMPARE(book.state.offset, 5000);
        QCOMPARE(book.state.textSize, 3);
        QCOMPARE(book.state.progress.isReading, 1);
        QCOMPARE(book.state.progress.percent, PercentOfPosition(5000, height));
        QVERIFY(book.state.progress.percent > 0);
    }
    QCOMPARE(MessageBox::Asked().size(), 1);

    // Stored and read back, as the library does between two openings.
    book = StoredAndReadBack(Std(kLongBook), book.state);
    QCOMPARE(book.state.offset, 5000);
    auto reader = Open(book);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->ZoomLevel(), 3);
    QCOMPARE(reader->Browser()->ScrollTop(), 5000);
    // 1.2 is the zoom factor of text size 3, so the difference is again measured in screen pixels.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - 5000) * 1.2 <= 1.01, kEngineMs);
    // A book being read closes without a question.
    Click(*reader, CHTMLdlg::IDOK);
    // Still the one question from the first close: the book came back as being read, so this close
    // had nothing to ask.
    QCOMPARE(MessageBox::Asked().size(), 1);
    QCOMPARE(book.state.offset, 5000);
}

void HTMLdlgTest::markAndExit_unreadAnsweredNo_staysUnreadButKeepsThePlace()
{
    auto book = Book(Std(kLongBook));
    {
        auto reader = Open(book);
        QVERIFY(reader);
        FX_CHECKED(ScrollAndWait(*reader, 7000));
        MessageBox::SetNextAnswer(QMessageBox::No);
        reader->close(); // the close box takes the same path
        QVERIFY(!reader->isVisible());
        // The outcome says just that the reader was closed: after a No the book was not marked.
        QCOMPARE(reader->End().outcome, ReadingOutcome::Closed);
    }
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Bookmarked!! Do you wish to Mark this Book as being Read?")));
    QCOMPARE(book.state.progress.isReading, 0);
    QVERIFY(book.state.progress.percent > 0); // kept for later
    // The stored percentage stays above zero but is shown as 0 while the book is unread. The place
    // is kept without the list claiming progress.
    QCOMPARE(DisplayPercent(book.state.progress), 0);
    QCOMPARE(StatusOf(book.state.progress), BookStatus::Unread);
    auto reader = Open(book);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->ScrollTop(), 7000);
}

void HTMLdlgTest::finished_storesAHundredOnYesOnly()
{
    auto book = Book(Std(kLongBook));
    book.state.progress.isReading = 1;
    book.state.progress.percent = 30;
    auto reader = Open(book);
    QVERIFY(reader);
    FX_CHECKED(ScrollAndWait(*reader, 3000));

    // No to this question cancels the close: the window stays and the book's state is not touched,
    // although the place has moved to 3000 by now.
    MessageBox::SetNextAnswer(QMessageBox::No);
    Click(*reader, CHTMLdlg::IDCANCEL);
    QVERIFY(reader->isVisible());
    QCOMPARE(book.state.progress.isReading, 1);
    QCOMPARE(book.state.progress.percent, 30);

    MessageBox::SetNextAnswer(QMessageBox::Yes);
    Click(*reader, CHTMLdlg::IDCANCEL);
    QVERIFY(!reader->isVisible());
    QCOMPARE(MessageBox::Asked(), QStringList(2, QStringLiteral("Do you wish to Mark this Book as Finished?")));
    QCOMPARE(book.state.progress.isReading, 0);
    // 100 by decision of the user, not from the position, which at 3000 is near the beginning. The
    // offset is kept all the same.
    QCOMPARE(book.state.progress.percent, 100);
    QCOMPARE(book.state.offset, 3000);
    QCOMPARE(StatusOf(book.state.progress), BookStatus::Finished);
    QCOMPARE(reader->End().outcome, ReadingOutcome::Finished);
}

void HTMLdlgTest::focusedButton_takesSpaceButNotEnter()
{
    auto book = Book(Std(kLongBook));
    book.state.progress.isReading = 1;
    auto reader = Open(book);
    QVERIFY(reader);
    QWidget* finished = reader->Control(CHTMLdlg::IDCANCEL);
    finished->setFocus();
    // Qt has separate keys for Return on the main keyboard and Enter on the keypad. In an ordinary
    // dialog either could press a button, and here that would ask about finishing the book by
    // accident.
    QTest::keyClick(finished, Qt::Key_Return);
    QTest::keyClick(finished, Qt::Key_Enter);
    QVERIFY(MessageBox::Asked().isEmpty());
    MessageBox::SetNextAnswer(QMessageBox::No);
    // Shows that the button did have the focus and does react to keys, without which the check
    // before would prove nothing.
    QTest::keyClick(finished, Qt::Key_Space);
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Do you wish to Mark this Book as Finished?")));
    QVERIFY(reader->isVisible());
}

void HTMLdlgTest::closedReader_givesBackTheStateItClosedWith()
{
    auto book = Book(Std(kLongBook));
    book.state.progress.isReading = 1;
    auto reader = Open(book);
    QVERIFY(reader);
    // A layout is due when the window closes: the state given back is the one at the close,
    // whatever would have run after it.
    reader->resize(reader->width() + 50, reader->height());
    ScrollAndWait(*reader, 2000);
    Click(*reader, CHTMLdlg::IDOK);
    QVERIFY(!reader->isVisible());
    const ReadingEnd end = reader->End();
    QCOMPARE(end.outcome, ReadingOutcome::MarkAndExit);
    QCOMPARE(end.state.offset, 2000);
    // Outlasts both layout delays with 200 ms to spare, so that a layout still pending at the
    // close has had its chance to run and change the state.
    QTest::qWait(CHTMLdlg::kLayoutAfterSizeMs + CHTMLdlg::kBrowserPauseMs + 200);
    QCOMPARE(reader->End().state, end.state);
}

void HTMLdlgTest::resize_keepsTheProportionOfTheBook()
{
    auto book = Book(Std(kLongBook));
    auto reader = Open(book);
    QVERIFY(reader);
    FX_CHECKED(ScrollAndWait(*reader, 20000));
    // The old height is half of the proportion: the new offset is worked out from 20000, this
    // height and the one after the change.
    const int before = reader->Browser()->ScrollHeight();
    const int paragraph = ParagraphAtTop(*reader);

    reader->resize(reader->width() + 300, reader->height()); // wider: the book grows shorter
    // Waits for a height clearly smaller than before, as the test would otherwise pass on the old
    // layout, where the place is trivially right.
    QTRY_VERIFY_WITH_TIMEOUT(reader->Browser()->ScrollHeight() < before - 1000, kEngineMs);
    // By plain proportion a book that shrinks from 100000 to 80000 moves its place from 20000 to
    // about 16000. The height is asked anew at each try, since the engine may lay the page out
    // more than once while the window settles.
    const auto kept = [&] {
        return reader->Browser()->ScrollTop() == *ReflowedOffset(20000, before, reader->Browser()->ScrollHeight());
    };
    QTRY_VERIFY_WITH_TIMEOUT(kept(), kEngineMs);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - reader->Browser()->ScrollTop()) <= 1, kEngineMs);
    // The same part of the book: proportion is not exact, but near.
    QVERIFY2(std::abs(ParagraphAtTop(*reader) - paragraph) <= 3, qPrintable(QString::number(ParagraphAtTop(*reader))));
}

void HTMLdlgTest::textSize_keepsThePlaceWithinItsFiveLevels()
{
    auto book = Book(Std(kLongBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    CExplorer1* browser = reader->Browser();
    QWidget* larger = reader->Control(CHTMLdlg::IDC_LARGER);
    QWidget* smaller = reader->Control(CHTMLdlg::IDC_SMALLER);
    FX_CHECKED(ScrollAndWait(*reader, 20000));
    const int paragraph = ParagraphAtTop(*reader);
    // The paragraph's first line at the top, nearly whole: the line kept is then the paragraph's,
    // whatever the window's width makes of the lines before it.
    const int paragraphTop = RunJs(browser->View()->page(), QStringLiteral("document.getElementById('p%1').offsetTop").arg(paragraph)).toInt();
    // Two pixels into the paragraph and not exactly at its edge, so that rounding cannot leave the
    // paragraph before it at the top.
    FX_CHECKED(ScrollAndWait(*reader, paragraphTop + 2));

    // The button, then Z to the largest size and past it, X down to the smallest and past it:
    // each change keeps the same paragraph at the top, with no jump elsewhere.
    const struct {
        int key; // 0: the Larger button
        int level;
    } steps[] = {{0, 3}, {Qt::Key_Z, 4}, {Qt::Key_Z, 4}, {Qt::Key_X, 3}, {Qt::Key_X, 2}, {Qt::Key_X, 1}, {Qt::Key_X, 0}, {Qt::Key_X, 0}};
    // From level 2 the steps lead to 3, 4, 4, 3, 2, 1, 0 and 0. The repeated 4 and 0 are keys
    // pressed at the ends of the range, which must change nothing.
    for (const auto& step : steps) {
        const int height = browser->ScrollHeight();
        const int top = browser->ScrollTop();
        // At the ends of the range the text does not reflow, so the waits below for another height
        // and place would run out of time; such steps skip them.
        const bool changes = step.level != browser->ZoomLevel();
        if (step.key)
            QTest::keyClick(browser->View()->focusProxy(), Qt::Key(step.key));
        else
            Click(*reader, CHTMLdlg::IDC_LARGER);
        // The level, the state to be stored and the buttons change at once, before the engine has
        // laid the page out again. Each button is disabled at its own end of the range.
        QCOMPARE(browser->ZoomLevel(), step.level);
        QCOMPARE(reader->End().state.textSize, step.level);
        QCOMPARE(larger->isEnabled(), step.level != 4);
        QCOMPARE(smaller->isEnabled(), step.level != 0);
        if (!changes)
            continue;
        // First the new height, then the new place: the reader can work out where the text has
        // gone only after the engine has reflowed it. Checking the paragraph earlier would look at
        // the old layout.
        QTRY_VERIFY_WITH_TIMEOUT(browser->ScrollHeight() != height, kEngineMs);
        QTRY_VERIFY_WITH_TIMEOUT(browser->ScrollTop() != top, kEngineMs);
        QTRY_COMPARE_WITH_TIMEOUT(ParagraphAtTop(*reader), paragraph, kEngineMs);
    }
    // The engine stands on whole device pixels: at the smallest size, a CSS pixel is less.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - browser->ScrollTop()) * CExplorer1::kZoomFactors[0] <= 1.01, kEngineMs);
    QCOMPARE(ParagraphAtTop(*reader), paragraph);
}

void HTMLdlgTest::digitKeys_setTheSpeedWhetherOrNotAutoScrollRuns()
{
    auto book = Book(Std(kLongBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    QWidget* engine = reader->Browser()->View()->focusProxy();
    auto* speed = static_cast<QSlider*>(reader->Control(CHTMLdlg::IDC_SPEED));
    // The period in milliseconds that each key should set. A higher digit gives a shorter period,
    // and 0 counts as the one after 9: 594 for 1, 525 for 2, 53 for 9 and 25 for 0.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int period;
    } digits[] = {{Qt::Key_1, {}, 594}, {Qt::Key_0, {}, 25}, {Qt::Key_5, Qt::ControlModifier, 283}, {Qt::Key_9, {}, 53}, {Qt::Key_2, {}, 525}};
    // The first round runs with the book at rest, the second after A has started it, with the same
    // periods expected in both.
    for (const bool running : {false, true}) {
        if (running)
            QTest::keyClick(engine, Qt::Key_A);
        QCOMPARE(reader->IsAutoScrolling(), running);
        for (const auto& digit : digits) {
            QTest::keyClick(engine, digit.key, digit.modifiers);
            QCOMPARE(speed->value(), digit.period);
            QCOMPARE(reader->End().state.scrollTime, digit.period);
        }
    }
    // The keypad's digits are not the speed keys.
    QTest::keyClick(engine, Qt::Key_7, Qt::KeypadModifier);
    QCOMPARE(speed->value(), 525);
    // The user's own move of the control is stored too.
    speed->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(reader->End().state.scrollTime, speed->value());
    // Makes sure the page step really moved the control; otherwise the comparison above would hold
    // without anything having been stored.
    QVERIFY(speed->value() != 525);
}

// Keys as the X server reports them: the key code (the Linux input code + 8) and what the
// layout and Shift make of the key.
void HTMLdlgTest::digitKeys_areTheMainRowWhateverShiftAndTheLayout()
{
    auto book = Book(Std(kLongBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    QWidget* engine = reader->Browser()->View()->focusProxy();
    auto* speed = static_cast<QSlider*>(reader->Control(CHTMLdlg::IDC_SPEED));
    // The main row's 1 has key code 10, 2 has 11, 9 has 18 and 0 has 19, whatever character the
    // layout puts there. The last two rows expect 525 because they must leave the speed from the
    // row before them alone, so the order of the rows matters.
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 keyCode;
        const char* text;
        int period;
    } keys[] = {
        {"Shift+1", Qt::Key_Exclam, Qt::ShiftModifier, 10, "!", 594},
        {"AZERTY 0 key", Qt::Key_Agrave, {}, 19, "\xc3\xa0", 25},
        {"AZERTY 9 key with Shift", Qt::Key_9, Qt::ShiftModifier, 18, "9", 53},
        {"AZERTY 2 key", Qt::Key_Eacute, {}, 11, "\xc3\xa9", 525},
        {"keypad 7", Qt::Key_7, Qt::KeypadModifier, 79, "7", 525},
        {"AZERTY key right of 0", Qt::Key_ParenRight, {}, 20, ")", 525},
    };
    for (const auto& key : keys) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Built by hand, because QTest::keyClick offers no way to give a key its native code,
            // which is what this test is about.
            QKeyEvent event(type, key.key, key.modifiers, key.keyCode, 0, 0, QString::fromUtf8(key.text));
            QApplication::sendEvent(engine, &event);
        }
        QVERIFY2(speed->value() == key.period, key.what);
        QVERIFY2(reader->End().state.scrollTime == key.period, key.what);
    }
}

void HTMLdlgTest::keys_reachTheReaderFromTheEngine()
{
    auto book = Book(Std(kFormBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    QWebEnginePage* page = reader->Browser()->View()->page();
    QWidget* engine = reader->Browser()->View()->focusProxy();
    QCOMPARE(QApplication::focusWidget(), engine);

    // H with or without Shift and Ctrl.
    QTest::keyClick(engine, Qt::Key_H);
    QVERIFY(reader->IsToolbarHidden());
    // Shift and Ctrl together must still count as H, so this second press brings the strip back.
    QTest::keyClick(engine, Qt::Key_H, Qt::ShiftModifier | Qt::ControlModifier);
    QVERIFY(!reader->IsToolbarHidden());

    // Typed into a form field, the reader's keys are the reader's; other keys are the field's.
    RunJs(page, QStringLiteral("document.getElementById('field').focus()"));
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("field"), kEngineMs);
    // The field has the focus in the page, yet the key must be taken before the engine passes it
    // on.
    QTest::keyClick(engine, Qt::Key_A);
    QVERIFY(reader->IsAutoScrolling());
    QTest::keyClick(engine, Qt::Key_A);
    QVERIFY(!reader->IsAutoScrolling());
    QTest::keyClicks(engine, QStringLiteral("q"));
    QTRY_COMPARE_WITH_TIMEOUT(RunJs(page, QStringLiteral("document.getElementById('field').value")).toString(), QStringLiteral("q"), kEngineMs);
    // Exactly "q": had either A reached the page as well, the field would hold more than that.
    QCOMPARE(RunJs(page, QStringLiteral("document.getElementById('field').value")).toString(), QStringLiteral("q"));

    // The find box is a window of its own: what is typed there is the search text.
    QTest::keyClick(engine, Qt::Key_F);
    QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != reader.get());
    QWidget* find = QApplication::activeWindow();
    // In the reader a would start auto-scroll, h hide the strip and z enlarge the text. The three
    // checks that follow look for one of these effects each.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ahz"));
    QVERIFY(!reader->IsAutoScrolling());
    QVERIFY(!reader->IsToolbarHidden());
    QCOMPARE(reader->End().state.textSize, 2);
    find->close();
}

void HTMLdlgTest::autoScroll_movesAPixelPerTickUntilAnotherWindowIsActive()
{
    auto book = Book(Std(kLongBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    QWidget* engine = reader->Browser()->View()->focusProxy();
    auto* button = static_cast<CBmpButton*>(reader->Control(CHTMLdlg::IDC_AUTOSCROLL));
    QWidget* speed = reader->Control(CHTMLdlg::IDC_SPEED);
    // Kept from before auto-scroll starts, for the comparison with the smaller size the control
    // has while running.
    const QSize speedSize = speed->size();

    QTest::keyClick(engine, Qt::Key_0); // 25 ms
    QTest::keyClick(engine, Qt::Key_A);
    // The screen follows at the next tick: the latched button, the speed control with its frame.
    QTRY_VERIFY(button->m_bLatched);
    QVERIFY(speed->isVisible());
    // The control gives up two pixels on each side, and the frame is drawn in the space this
    // leaves.
    QCOMPARE(speed->size(), speedSize - QSize(4, 4));
    // One pixel below the control's lower edge, at the middle of its width: inside the frame, and
    // not on the control itself.
    const QPoint frame(speed->geometry().center().x(), speed->geometry().bottom() + 1);
    QTRY_COMPARE(reader->grab().toImage().pixelColor(frame), QColor(57, 20, 78));

    // The place at each timer tick of the window: a tick moves the book one pixel, and ticks
    // come no faster than the period (a loaded machine may make them late, never early).
    QList<int> tops;
    // The filter sees each tick before the window acts on it, so the list holds the place from
    // before each move. The window's other timers pass here too, which is why a step of 0 between
    // two entries is allowed.
    EventWatch ticks(reader.get(), QEvent::Timer, [&] { tops.append(reader->Browser()->ScrollTop()); });
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    const qint64 elapsed = clock.elapsed();
    ticks.Stop();
    QVERIFY(tops.size() > 1);
    for (qsizetype i = 1; i < tops.size(); ++i)
        QVERIFY2(tops[i] - tops[i - 1] == 0 || tops[i] - tops[i - 1] == 1,
                 qPrintable(QStringLiteral("%1 pixels in one tick").arg(tops[i] - tops[i - 1])));
    const int moved = tops.last() - tops.first();
    // In 1000 ms at 25 ms a tick at most 1000 / 25 + 1 = 41 pixels. The lower limit is just 1,
    // since a busy machine may drop far behind.
    QVERIFY2(moved >= 1 && moved <= elapsed / 25 + 1,
             qPrintable(QStringLiteral("%1 pixels in %2 ms at 25 ms a tick").arg(moved).arg(elapsed)));
    // One CSS pixel at a time, and the engine shows where the reader says.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(PageTop(*reader) - reader->Browser()->ScrollTop()) <= 2, kEngineMs);

    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Losing the active state must stop the scrolling by itself, so that the book does not run on
    // while the user is elsewhere.
    QTRY_VERIFY(!reader->IsAutoScrolling());
    QVERIFY(!button->m_bLatched);
    QVERIFY(!speed->isVisible());
    const int stopped = reader->Browser()->ScrollTop();
    // Four periods at 25 ms, so a timer still running would have moved the book in this time.
    QTest::qWait(100);
    QCOMPARE(reader->Browser()->ScrollTop(), stopped);
}

void HTMLdlgTest::autoScroll_withTheStripHidden_usesTheTextButton()
{
    auto book = Book(Std(kLongBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    // Hides the strip first, as the text button shows just in that state and is the one way to
    // auto-scroll by mouse then.
    Click(*reader, CHTMLdlg::IDC_OPTIONS);
    auto* text = static_cast<QPushButton*>(reader->Control(CHTMLdlg::IDC_AUTOSCROLL_TEXT));
    QTRY_VERIFY(text->isVisible());
    QCOMPARE(text->text(), QStringLiteral("Auto Scroll On"));
    QTest::mouseClick(text, Qt::LeftButton);
    QTRY_COMPARE(text->text(), QStringLiteral("Auto Scroll Off"));
    QVERIFY(reader->IsAutoScrolling());
    // With the strip shown, the speed control appears while scrolling; it must not come up when
    // the strip it belongs to is hidden.
    QVERIFY(!reader->Control(CHTMLdlg::IDC_SPEED)->isVisible());
    QTest::mouseClick(text, Qt::LeftButton);
    QTRY_COMPARE(text->text(), QStringLiteral("Auto Scroll On"));
    QVERIFY(!reader->IsAutoScrolling());
}

void HTMLdlgTest::storedSettingsOutOfRange_areClamped_data()
{
    QTest::addColumn<int>("storedSize");
    QTest::addColumn<int>("storedTime");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("time");
    // The limits are 0 to 4 for the text size and 25 to 600 ms for the period; each row is beyond
    // one end in both.
    QTest::newRow("above") << 9 << 5000 << 4 << 600;
    QTest::newRow("below") << -3 << 1 << 0 << 25;
}

void HTMLdlgTest::storedSettingsOutOfRange_areClamped()
{
    QFETCH(int, storedSize);
    QFETCH(int, storedTime);
    QFETCH(int, size);
    QFETCH(int, time);
    auto book = Book(Std(kLongBook));
    book.state.textSize = storedSize;
    book.state.scrollTime = storedTime;
    auto reader = Open(book);
    QVERIFY(reader);
    QCOMPARE(reader->Browser()->ZoomLevel(), size);
    // The corrected value is in the state given back as well, so closing the book also repairs
    // what was stored.
    QCOMPARE(reader->End().state.textSize, size);
    QCOMPARE(static_cast<QSlider*>(reader->Control(CHTMLdlg::IDC_SPEED))->value(), time);
    QCOMPARE(reader->End().state.scrollTime, time);
}

void HTMLdlgTest::pageWithoutBody_readsAsTheTop()
{
    auto book = Book(Std(kDrawing));
    book.state.progress.isReading = 1;
    book.state.offset = 900;
    auto reader = Open(book);
    QVERIFY(reader);
    int height = 0;
    QCOMPARE(reader->GetScrollPosition(height), 0);
    // A height of 1 and not 0, so that a proportion of the height can still be formed.
    QCOMPARE(height, 1);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    // Changing the text size makes the reader look for the place again, which must also cope with
    // a page that has no body.
    QTest::keyClick(reader->Browser()->View()->focusProxy(), Qt::Key_Z);
    Click(*reader, CHTMLdlg::IDOK);
    // The book did load, so its place is taken from the page and replaces the stored 900, unlike
    // after a failed opening.
    QCOMPARE(book.state.offset, 0);
    QCOMPARE(book.state.progress.percent, 0);
    QCOMPARE(book.state.progress.isReading, 1);
}

void HTMLdlgTest::pdf_reopensAtTheSameOffsetAtEachTextSize_data()
{
    QTest::addColumn<int>("level");
    for (int level = kSmallestTextSize; level <= kLargestTextSize; ++level)
        QTest::addRow("level %d", level) << level;
}

void HTMLdlgTest::pdf_reopensAtTheSameOffsetAtEachTextSize()
{
    QFETCH(int, level);
    auto book = Book(Std(kPdfBook));
    book.state.textSize = level;
    int offset = 0;
    int pixel = 0;
    {
        auto reader = Open(book);
        QVERIFY(reader);
        CPdfBookView* pdf = reader->Browser()->PdfView();
        QVERIFY(pdf);
        QVERIFY(ShowsPdfAtLevel(*pdf, level));
        // Three quarters down plus 37, to land at no special spot: with a height of 12000 that is
        // 9037. A place at a round fraction could come out right by luck.
        offset = pdf->ScrollHeight() * 3 / 4 + 37;
        reader->ScrollToPosition(offset);
        // The scroll bar counts the pixels of the zoomed pages, while the offset is the figure
        // that is stored. Both are compared after reopening, so the same offset must also show the
        // same picture.
        pixel = pdf->verticalScrollBar()->value();
        QVERIFY(pixel > pdf->verticalScrollBar()->maximum() / 2);
        int height = 0;
        QCOMPARE(reader->GetScrollPosition(height), offset);
        QCOMPARE(height, pdf->ScrollHeight());
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        Click(*reader, CHTMLdlg::IDOK);
        QCOMPARE(book.state.offset, offset);
        QCOMPARE(book.state.progress.isReading, 1);
        QCOMPARE(book.state.progress.percent, PercentOfPosition(offset, height));
        // Follows from the offset, which is just past three quarters of the height.
        QVERIFY(book.state.progress.percent >= 75);
        QCOMPARE(DisplayPercent(book.state.progress), book.state.progress.percent);
    }
    book = StoredAndReadBack(Std(kPdfBook), book.state);
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(ShowsPdfAtLevel(*reader->Browser()->PdfView(), level));
    QCOMPARE(reader->Browser()->PdfView()->ScrollTop(), offset);
    QCOMPARE(reader->Browser()->PdfView()->verticalScrollBar()->value(), pixel);
    // Finished gives 100; at the very end Mark && Exit gives less.
    reader->ScrollToPosition(1 << 30);
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    Click(*reader, CHTMLdlg::IDCANCEL);
    // The place is at the end here, but it is the Yes to the question that makes it 100.
    QCOMPARE(book.state.progress.percent, 100);
    QCOMPARE(StatusOf(book.state.progress), BookStatus::Finished);
}

void HTMLdlgTest::pdf_textSizeKeepsThePlaceOnThePageAndResizeTheOffset()
{
    auto book = Book(Std(kPdfBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    CPdfBookView* pdf = reader->Browser()->PdfView();
    QWidget* larger = reader->Control(CHTMLdlg::IDC_LARGER);
    QScrollBar* bar = pdf->verticalScrollBar();
    // The index counts from zero, so this puts the top of page 8 at the top of the view.
    bar->setValue(pdf->PageGeometry(7).top());

    const struct {
        int key; // 0: the Larger button
        int level;
    } steps[] = {{0, 3}, {Qt::Key_Z, 4}, {Qt::Key_Z, 4}, {Qt::Key_X, 3}, {Qt::Key_X, 2}, {Qt::Key_X, 1}, {Qt::Key_X, 0}, {Qt::Key_X, 0}};
    for (const auto& step : steps) {
        // The place is held as a page and a position on it, which does not depend on the zoom;
        // OffsetOf turns it back into an offset after the step.
        const PageAnchor place = pdf->PlaceOf(pdf->ScrollTop());
        if (step.key)
            QTest::keyClick(pdf, Qt::Key(step.key));
        else
            Click(*reader, CHTMLdlg::IDC_LARGER);
        QCOMPARE(reader->Browser()->ZoomLevel(), step.level);
        QCOMPARE(reader->End().state.textSize, step.level);
        QVERIFY(ShowsPdfAtLevel(*pdf, step.level));
        QCOMPARE(larger->isEnabled(), step.level != 4);
        // The same place of the same page, to the pixel.
        QVERIFY(std::abs(pdf->ScrollTop() - pdf->OffsetOf(place)) <= 1);
        QCOMPARE(reader->End().state.offset, pdf->ScrollTop());
    }
    // The reflow that follows keeps the place from before the first of these quick changes:
    // page 8 is still the one at the top.
    QTest::qWait(4 * CHTMLdlg::kReflowMs);
    // Measured on the scroll bar against the page's own top, because eight changes in a row could
    // each add a small rounding error and drift away together.
    QVERIFY2(std::abs(bar->value() - pdf->PageGeometry(7).top()) < 5,
             qPrintable(QStringLiteral("%1 against %2").arg(bar->value()).arg(pdf->PageGeometry(7).top())));

    // A wider window fits the pages to its width without changing the offsets: the place
    // stays, the same part of page 8 at the top.
    const int top = pdf->ScrollTop();
    const int pageWidth = pdf->PageGeometry(7).width();
    // How far the top of the view is into page 8, as a part of that page's height: 30 pixels into
    // a page of 600 gives 0.05. Such a fraction can be compared across two sizes, which pixels
    // cannot.
    const auto intoPage = [pdf, bar] { return double(bar->value() - pdf->PageGeometry(7).top()) / pdf->PageGeometry(7).height(); };
    const double into = intoPage();
    reader->resize(reader->width() + 200, reader->height());
    // Long enough for the whole chain a resize sets off: the delayed layout, the browser's pause
    // and the reflow with its repetitions.
    QTest::qWait(CHTMLdlg::kLayoutAfterSizeMs + CHTMLdlg::kBrowserPauseMs + 4 * CHTMLdlg::kReflowMs);
    QVERIFY(pdf->PageGeometry(7).width() > pageWidth + 100);
    // The steps above ended at level 0, so that is the size the wider page has to be measured by.
    QVERIFY(ShowsPdfAtLevel(*pdf, 0));
    QCOMPARE(pdf->ScrollTop(), top);
    QVERIFY2(std::abs(intoPage() - into) < 0.01, qPrintable(QStringLiteral("%1 against %2").arg(intoPage()).arg(into)));
}

void HTMLdlgTest::pdf_autoScrollMovesAPixelPerTick()
{
    auto book = Book(Std(kPdfBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    CPdfBookView* pdf = reader->Browser()->PdfView();
    QTest::keyClick(pdf, Qt::Key_0); // 25 ms
    QTest::keyClick(pdf, Qt::Key_A);
    QVERIFY(reader->IsAutoScrolling());
    QElapsedTimer clock;
    const int start = pdf->ScrollTop();
    clock.start();
    QTest::qWait(1000);
    const int moved = pdf->ScrollTop() - start;
    const qint64 elapsed = clock.elapsed();
    // 25 ms a tick is 40 pixels a second. The limits of 35 and 45 a second are scaled by the time
    // that really passed, so a wait that took 1200 ms expects 42 to 54.
    QVERIFY2(moved >= 35 * elapsed / 1000 && moved <= 45 * elapsed / 1000,
             qPrintable(QStringLiteral("%1 pixels in %2 ms").arg(moved).arg(elapsed)));
    QTest::keyClick(pdf, Qt::Key_A);
    QTRY_VERIFY(!reader->IsAutoScrolling());
}

void HTMLdlgTest::pdf_findSaysWhichMatchOfHowMany()
{
    auto book = Book(Std(kPdfBook));
    auto reader = Open(book);
    QVERIFY(reader);
    QVERIFY(QTest::qWaitForWindowActive(reader.get()));
    QTest::keyClick(reader->Browser()->PdfView(), Qt::Key_F);
    QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != reader.get());
    QWidget* find = QApplication::activeWindow();
    // The other labels name an input field and have it as their buddy; the one without is the line
    // that shows the result.
    QLabel* result = nullptr;
    for (QLabel* label : find->findChildren<QLabel*>())
        if (!label->buddy())
            result = label;
    QVERIFY(result);
    // "lantern" is on 8 of the 12 pages, "Lantern" with its case on 4.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lantern"));
    // Compared without waiting: the search has to follow each letter as it is typed.
    QCOMPARE(result->text(), QStringLiteral("1 of 8 matches"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(result->text(), QStringLiteral("2 of 8 matches"));
    // With its case, from the page in view.
    find->findChild<QCheckBox*>()->click();
    // Without regard to case 8 pages match, with it 4. Which of the four is current depends on the
    // page in view, so only the end of the text is checked.
    QVERIFY2(result->text().endsWith(QStringLiteral(" of 4 matches")), qPrintable(result->text()));
    // Home and Delete take off the first letter and the L is typed in its place, which makes
    // "Lantern". The cursor stays behind the L, so the x below gives "Lxantern", which is on no
    // page.
    QTest::keyClick(find->findChild<QLineEdit*>(), Qt::Key_Home);
    QTest::keyClick(find->findChild<QLineEdit*>(), Qt::Key_Delete);
    QTest::keyClicks(find->findChild<QLineEdit*>(), QStringLiteral("L"));
    QVERIFY2(result->text().endsWith(QStringLiteral(" of 4 matches")), qPrintable(result->text()));
    QTest::keyClicks(find->findChild<QLineEdit*>(), QStringLiteral("x"));
    QCOMPARE(result->text(), QStringLiteral("No matches"));
    find->close();
}

void HTMLdlgTest::OpenFromLibrary(CFolionexDlg& library, const QString& title,
                                  const std::function<void(CHTMLdlg&)>& reading)
{
    CListCtrlEx* list = library.GetBookList();
    int row = 0;
    while (row < list->GetItemCount() && list->GetItemText(row, kTitleColumn) != title)
        ++row;
    QVERIFY(row < list->GetItemCount());
    list->setCurrentIndex(list->model()->index(row, kTitleColumn));
    // Set from inside the reader's event loop and checked after it. The reference stays valid
    // because OnOpenBook does not return until the reader has closed.
    bool read = false;
    // The reader runs modally inside OnOpenBook: read the book from the event loop it runs.
    QTimer::singleShot(0, &library, [&] {
        CHTMLdlg* reader = nullptr;
        // The reader is not there yet when this starts, so it is looked for again at each try; it
        // is a child of the library while it is open.
        const bool loaded = WaitFor([&] {
            reader = library.findChild<CHTMLdlg*>();
            return reader && reader->IsLoaded() && reader->isActiveWindow() && reader->Browser()->isVisible();
        });
        // Closing the reader lets OnOpenBook return, and the failure is then reported by the flag
        // that was not set. Leaving it open would hang the test.
        if (!loaded)
            return reader ? reader->accept() : void(); // the check below reports it
        QVERIFY(!library.isVisible());
        reading(*reader);
        // A failed check left the book open: end the reader's loop, which the library waits on.
        if (QTest::currentTestFailed() && reader->isVisible())
            reader->QDialog::done(QDialog::Accepted);
        read = true;
    });
    library.OnOpenBook();
    QVERIFY(read);
    // The reader must be gone and not merely closed, or the next opening would find the old one.
    QVERIFY(!library.findChild<CHTMLdlg*>());
}

void HTMLdlgTest::library_opensTheBookThenListsItsNewState()
{
    const CCurrentUserRegistryObject registry;
    // Set before the library is made. The reader is expected to stay on top along with it, as
    // otherwise it could open behind other windows.
    QVERIFY(RegistryWriteDword(registry, kProgramKey, "WindowOnTop", 1));
    CFolionexDlg library(Std(m_books));
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    // Filled in while the reader is open and needed after it has gone, to work out the percentage
    // the library should have stored.
    int height = 0;
    FX_CHECKED(OpenFromLibrary(library, QStringLiteral("Long Book"), [&](CHTMLdlg& reader) {
        QVERIFY(reader.windowFlags() & Qt::WindowStaysOnTopHint);
        ScrollAndWait(reader, 9000);
        reader.GetScrollPosition(height);
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        Click(reader, CHTMLdlg::IDOK);
    }));
    QVERIFY(library.isVisible());
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Bookmarked!! Do you wish to Mark this Book as being Read?")));

    // The library stored what the reader gave back, and lists it.
    const std::string key = BookKey(Std(kVolume) + "\\" + Std(kLongBook));
    std::int32_t stored = 0;
    // Read from the registry itself, so that what the list shows cannot stand in for what was
    // stored.
    QVERIFY(RegistryReadDword(RegRoot::CurrentUser, key, "BookMarkCurrent", stored, -1));
    QCOMPARE(stored, 9000);
    QVERIFY(RegistryReadDword(RegRoot::CurrentUser, key, "Percentage Complete", stored, -1));
    QCOMPARE(stored, PercentOfPosition(9000, height));
    CListCtrlEx* list = library.GetBookList();
    int row = 0;
    while (row < list->GetItemCount() && list->GetItemText(row, kTitleColumn) != QStringLiteral("Long Book"))
        ++row;
    const CBookRecord* book = list->GetItemData(row);
    QVERIFY(book);
    QCOMPARE(book->GetTitle(), std::string("Long Book"));
    QCOMPARE(book->State().offset, 9000);
    QCOMPARE(book->State().progress.isReading, 1);
    QCOMPARE(book->State().progress.percent, PercentOfPosition(9000, height));
    QCOMPARE(list->GetItemText(row, kStatusColumn), QStringLiteral("Yes"));
    QCOMPARE(list->GetItemText(row, kPercentColumn), QString::fromStdString(book->GetPercentText()));

    // Stored once: neither a refill nor the end of the program writes it again (a value
    // changed behind the library's back stays as it is).
    QVERIFY(RegistryWriteDword(registry, key, "BookMarkCurrent", 17));
    // Refilling must neither write the record back over the 17 nor take the 17 into the record it
    // already holds, as the unchanged percentage shows.
    library.FillBookList();
    QCOMPARE(list->GetItemText(row, kPercentColumn), QString::fromStdString(book->GetPercentText()));
    library.OnOK();
    QVERIFY(RegistryReadDword(RegRoot::CurrentUser, key, "BookMarkCurrent", stored, -1));
    QCOMPARE(stored, 17);
}

void HTMLdlgTest::library_wakesAndEndsTheReaderWhileItIsOpen()
{
    CFolionexDlg library(Std(m_books));
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    QSignalSpy ended(&library, &QDialog::finished);
    FX_CHECKED(OpenFromLibrary(library, QStringLiteral("Long Book"), [&](CHTMLdlg& reader) {
        ScrollAndWait(reader, 4000);
        // Escape hides the reader; a second start of the program brings back the reader.
        QTest::keyClick(reader.Browser()->View()->focusProxy(), Qt::Key_Escape);
        QTRY_VERIFY(!reader.isVisible() || reader.isMinimized());
        // While a book is open the library is hidden behind the reader, so the wake-up has to go
        // to the reader, and the library must stay out of sight.
        library.OnWakeUp();
        QTRY_VERIFY(reader.isVisible() && !reader.isMinimized());
        QVERIFY(!library.isVisible());
        // The tray's Exit closes the book as "Mark && Exit" does, then the library.
        MessageBox::SetNextAnswer(QMessageBox::No);
        // The answer No is set beforehand, since the close that this starts asks about marking the
        // book. The reader must be closed by the time the call returns.
        library.OnTrayExit();
        QVERIFY(!reader.isVisible());
    }));
    // Exactly once: the library ends after its reader has gone and is not finished a second time.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(library.result(), int(QDialog::Accepted));
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Bookmarked!! Do you wish to Mark this Book as being Read?")));
    // A fresh record takes its state from the registry. The No left the book unread, and the place
    // is stored all the same.
    const CBookRecord record(Std(kVolume), Std(kLongBook)); // what the library stored
    QCOMPARE(record.State().offset, 4000);
    QCOMPARE(record.State().progress.isReading, 0);
}

// The tray menu's Exit while the reader asks its question (a tray on D-Bus is not held back
// by the question): the program ends once the question is answered, with the answer stored.
void HTMLdlgTest::library_endedDuringTheReadersQuestion_storesTheAnswer()
{
    CFolionexDlg library(Std(m_books));
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    QSignalSpy ended(&library, &QDialog::finished);
    // Starts as true, so that the test also fails when the callback did not run at all.
    bool endedWhileOpen = true;
    FX_CHECKED(OpenFromLibrary(library, QStringLiteral("Long Book"), [&](CHTMLdlg& reader) {
        ScrollAndWait(reader, 4000);
        // The callback asks the program to end while the question is still open. The library has
        // to wait, as ending at once would take away the reader that is waiting for its answer.
        MessageBox::SetNextAnswer(QMessageBox::Yes, [&] {
            library.OnTrayExit();
            endedWhileOpen = !ended.isEmpty();
        });
        Click(reader, CHTMLdlg::IDOK);
    }));
    QVERIFY(!endedWhileOpen);
    // The end may come a little after the reader has closed, hence the wait; the flag above has
    // already shown that it did not come too early.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(MessageBox::Asked(), QStringList(QStringLiteral("Bookmarked!! Do you wish to Mark this Book as being Read?")));
    const CBookRecord record(Std(kVolume), Std(kLongBook)); // what the library stored
    QCOMPARE(record.State().progress.isReading, 1);
    QCOMPARE(record.State().offset, 4000);
}

// Supplies this test's own main(), so the file builds to a separate program. The include after it
// brings in what moc generates for the Q_OBJECT class, which is needed here because the class is
// declared in a source file and not in a header.
QTEST_MAIN(HTMLdlgTest)
#include "HTMLdlgTest.moc"
