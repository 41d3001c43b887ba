#pragma once
#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/core/ColourScheme.h"
#include "formats/BookContents.h"

#include "catalog/ContentAnchor.h"
#include "formats/BookFormat.h"
#include "reader/FindWindow.h"
#include "catalog/ReadingMath.h"
#include "reader/PdfProbe.h"

class CBookSchemeHandler;
class CBookUrlInterceptor;
class CServedBook;
class CDjvuBookView;
class CPagedView;
class CPdfBookView;
class CPlainLoadingPage;
class QPointF;
class QPrinter;
class QSizeF;
class QVariant;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;
class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// The book view: a web engine view with the operations the reader window needs. Books are
// outside input, so the view keeps them in the Books folder: a private profile whose request
// interceptor allows only the Books folder and the engine's own pages, web and mail links that
// the user clicks handed to the desktop, every other navigation out of the folder refused.
//
// Scroll offsets and heights are CSS pixels of the document's scrolling element, whatever the
// zoom. They are answered at once from values kept current from the page; an offset that
// ScrollTo or ScrollBy set reads back exactly, even where the engine can only place the
// view on a whole device pixel.
//
// A PDF or DjVu book is shown by a view of pages in place of the engine, with the same
// operations: its offsets and height are device-independent pixels of the pages at the
// current text size, whatever width the view fits them to (CPagedView).
class CExplorer1 : public QWidget {
    Q_OBJECT
public:
    // The five text sizes, smallest to largest, as zoom factors.
    static constexpr const auto& kZoomFactors = kTextSizeZoomFactors;
    static constexpr int kMediumZoomLevel = kMediumTextSize;

    explicit CExplorer1(const QString& booksFolder, QWidget* parent = nullptr);
    ~CExplorer1() override;

    // Starts loading a local file (a file: URL); DocumentComplete follows when it has loaded,
    // or NavigateError when it cannot be shown. The file is taken as the book the view shows
    // from now on: it may be a symbolic link out of the Books folder (see
    // CBookUrlInterceptor::AdmitBook). The URL keeps a name's bytes even where they are not
    // UTF-8 (CBookUrlInterceptor::FileUrl). The file's format (FormatOfFile) picks the view.
    // A file that is no book (missing, unreadable, a folder or a pipe, an EPUB that is no zip)
    // is reported by NavigateError at once. EPUB, Kindle, FictionBook, comic and plain-text books
    // are shown through a document generated for them away from the window's thread, and load
    // once it is made;
    // such a book that cannot be shown is reported by NavigateError then, and nothing loads.
    // A PDF is first looked at by the PDF probe in a process of its own (CPdfProbe), and loads
    // here only when the probe has loaded it: one that the probe refuses, or that it cannot
    // load within CPdfProbe::kTimeLimitMs, is reported by NavigateError then. A later
    // Navigate ends that look. A DjVu book opens in its view at once, or is reported by
    // NavigateError. Every other book is the web engine's to show.
    void Navigate(const QUrl& url);
    void Navigate(const QString& localFilePath);
    // Shows a loading page drawn without the web engine, in the colour scheme's colours, for
    // a book that shows as pages (ShowsAsPages): the engine then never starts for it.
    // DocumentComplete follows as for a page, once this call has returned.
    void ShowLoadingPage();
    // Whether a book of this format shows as pages, without the web engine.
    static bool ShowsAsPages(BookFormat format) { return format == BookFormat::Pdf || format == BookFormat::Djvu; }
    // Starts opening a book served through a generated document ahead of its Navigate, so
    // that the work is done while another page (the loading page) shows. For a PDF the probe's
    // look starts then, and its view is made, so that its Navigate shows it at once when the
    // probe has passed it and the file has not changed since; a Navigate to anything else ends
    // that look. Nothing for other books.
    void PrepareBook(const QString& localFilePath);
    // Whether a document has finished loading.
    bool Document() const;
    // Whether that document has a body to scroll: an HTML body, or the pages of a PDF or DjVu.
    bool Body() const;

    // The vertical scroll offset and the content height; 0 without a body. After a change
    // of zoom the height is the new one once ScrollMetricsChanged has been emitted.
    int ScrollTop() const;
    int ScrollHeight() const;
    // The largest offset: the content height less the view's.
    int MaxScrollTop() const;
    // Scrolls at once, without animation, to offset y, or by dy; the end of the content
    // stops it. Nothing happens without a body.
    void ScrollTo(int y);
    void ScrollBy(int dy);

    // Text size level 0 (smallest) to 4 (largest); other values are clamped.
    void SetZoomLevel(int level);
    int ZoomLevel() const;

    // Where the first visible line stands in the book's content (ContentAnchor's text form):
    // the line at ScrollTop once the page has answered for it. Empty without a body or text.
    std::string Anchor() const;
    // Scrolls so that the line an anchor names is at the top: at once in a PDF, else once the
    // page lays the book out at the current zoom. done tells whether the line was found (not
    // in a book that has changed, nor for another kind of book's anchor); it is not called
    // when another document loads first or another anchor is asked for.
    void ScrollToAnchor(const std::string& anchor, std::function<void(bool found)> done);

    // The find box, the print dialog, the print preview.
    void Find();
    void Print();
    void PrintPreview();

    // The colour scheme of every page and PDF shown from now on, and of the one showing.
    void SetColourScheme(ColourScheme scheme);
    ColourScheme Scheme() const { return m_scheme; }

    // One entry of the contents with its place as an offset of ScrollTo.
    struct ContentsPlace {
        QString title;
        int depth = 0;
        int offset = 0;
    };
    using ContentsAnswer = std::function<void(const std::vector<ContentsPlace>&)>;
    // The contents of the book shown, at its present size: a PDF's outline, an EPUB's own
    // contents, else the page's headings. Answered later for a page, at once for a PDF;
    // empty when the book has none.
    void Contents(const ContentsAnswer& answer);

    // The engine's view; none before a page was first asked for, nor while a book shows as
    // pages: the engine's view and page go once those show.
    QWebEngineView* View() const;
    // The PDF view, while it shows a book; else none.
    CPdfBookView* PdfView() const;
    // The DjVu view, while it shows a book; else none.
    CDjvuBookView* DjvuView() const;
    // The path of a helper program that the last book asked for needed and did not find;
    // empty when none was missing.
    QString MissingHelper() const;

Q_SIGNALS:
    // A document finished loading (or failed and shows the engine's error page). Not emitted
    // for navigations refused by the link rule.
    void DocumentComplete();
    // The page asks to go to url; the link rule then decides.
    void BeforeNavigate2(const QUrl& url);
    // The document at url cannot be shown: the guard refuses it (then at once, and nothing
    // is loaded), or the engine could not load it and shows its error page (DocumentComplete
    // follows for that page).
    void NavigateError(const QUrl& url);
    // The engine's process that showed the page has ended (crashed, killed, out of memory):
    // the view shows nothing any more.
    void RenderProcessTerminated();
    // The engine reported a new scroll offset or content height.
    void ScrollMetricsChanged();

private:
    void OpenServedBook(const QString& localFilePath, BookFormat format);
    void OnServedBookOpened();
    bool AcceptNavigation(const QUrl& url, bool mainFrame);
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void AwaitDocumentReady();
    void OnDocumentLoaded();
    void OpenIfClicked(const QUrl& url);
    void OpenOnDesktop(const QUrl& url);
    bool PrintDocument(QPrinter* printer);
    void FindText(const QString& text, bool backward, bool matchCase, const CFindWindow::Answer& answer);
    // Has the probe look at a PDF, unless it is looking (or has looked) at the file as it is.
    void ProbePdf(const QUrl& url);
    // Ends the probe's look, which then shows nothing.
    void EndPdfLook();
    void OnPdfProbed(CPdfProbe::Verdict verdict);
    // Shows the PDF that Navigate asked for as the probe's verdict on it says.
    void ShowProbedPdf();
    // Opens the book in the view of pages and shows it once the call has returned; false
    // when it cannot be opened (damaged, locked by a password, too large).
    bool OpenPages(CPagedView* pages, const QString& localFilePath);
    // Shows the view of pages given, or the engine for none; a view of pages not shown closes.
    void ShowPages(CPagedView* pages);
    // The engine's view and page: made when a page is first asked for, dropped (DropEngine)
    // once a book's pages show, the profile kept for the next page.
    void MakeEngine();
    void DropEngine();
    void DropEngineBehindPages();
    void ApplySchemeToPage();
    // The view of pages that shows the book; none when the engine does.
    CPagedView* Pages() const;
    // Every view of pages, made or not (none for one not made yet).
    std::array<CPagedView*, 2> PageViews() const;
    CPdfBookView* PdfBookView();
    CDjvuBookView* DjvuBookView();

    void RunMeasure(const QString& target, int delta);
    void QueryMetrics();
    void OnMeasured(int serial, const QVariant& result);
    bool EngineFiguresUsable() const;
    void OnEngineScrolled(const QPointF& position);
    void OnEngineResized(const QSizeF& size);
    void GoToLine();

    CBookUrlInterceptor* m_interceptor;
    ColourScheme m_scheme = ColourScheme::Day;
    std::vector<ContentsEntry> m_servedContents; // of the served book shown
    CBookSchemeHandler* m_bookScheme = nullptr; // installed with the first EPUB or text book
    QString m_strServedPath; // the book opened (or refused) for it, perhaps ahead
    QFutureWatcher<std::shared_ptr<const CServedBook>>* m_servedOpening = nullptr; // that opening
    QUrl m_servedNavigation; // the book Navigate waits for while it opens; empty for none
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    CPlainLoadingPage* m_plainLoading = nullptr; // made for the first loading page drawn without the engine
    CPdfBookView* m_pdf = nullptr; // made for the first PDF book
    CDjvuBookView* m_djvu = nullptr; // made for the first DjVu book
    CPdfProbe* m_pdfProbe;
    QUrl m_probedPdf; // the PDF the probe looks at, or has looked at
    std::optional<CPdfProbe::Verdict> m_pdfVerdict; // the probe's on it; none while it looks
    bool m_bPdfAsked = false; // Navigate asked for it: it shows once the verdict is in
    QString m_strMissingHelper;
    QPointer<CFindWindow> m_findWindow;
    int m_nZoomLevel = kMediumZoomLevel;

    // The document's measures, CSS pixels.
    bool m_bDocument = false;
    bool m_bBody = false;
    bool m_bAwaitingLoad = false; // a document is on its way that has not finished loading
    bool m_bPageLoadAsked = false; // Navigate asked for a page not yet reported complete
    bool m_bCompletePending = false; // measuring a newly loaded document before reporting it
    int m_nScrollTop = 0; // the offset as set or as the engine last moved it
    double m_dEngineTop = 0; // where the engine last showed it: within a device pixel of it
    int m_nScrollHeight = 0;
    int m_nClientHeight = 0;
    int m_nSerial = 0; // changes at each load; answers for an older one are dropped
    int m_nPending = 0; // page queries not yet answered
    bool m_bQueryAgain = false; // the engine moved while a query was out: ask once more
    bool m_bZoomPending = false; // a new zoom is not yet seen in the page
    int m_nZoomChecks = 0;
    std::string m_strAnchor; // the first visible line, as the page last answered it
    // The line ScrollToAnchor brings to the top, until the page has answered for it.
    struct LineToGoTo {
        WebAnchor anchor;
        std::function<void(bool)> done;
        int checks; // answers that came back at an old zoom
        bool asked; // the page is looking for it
    };
    std::optional<LineToGoTo> m_goToLine;
};
