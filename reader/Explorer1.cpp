#include "reader/Explorer1.h"

#include "reader/AnchorScripts.h"
#include "reader/BookSchemeHandler.h"
#include "reader/BookUrlInterceptor.h"
#include "reader/DjvuBookView.h"
#include "reader/EngineStart.h"
#include "reader/FindWindow.h"
#include "reader/PageScripts.h"
#include "reader/PdfBookView.h"
#include "reader/PlainLoadingPage.h"
#include "formats/ServedBook.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// How long a new zoom may take to show in the page before the measures are taken as they are.
constexpr int kZoomCheckMs = 10;
constexpr int kZoomChecksMax = 100;
// How long after a book's pages show the engine behind them goes.
constexpr int kDropEngineMs = 500;
// How often to look whether a book whose load the engine stopped reporting has finished.
constexpr int kReadyCheckMs = 50;

// Scripts of ours run in a world of their own, out of reach of the book's scripts.
constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;

// Watches the user's clicks, in a world of its own that the book's scripts cannot reach.
// A link leaves the reader only when it is one under a click the user made (a trusted click,
// which Enter on a focused link also gives): its address is noted here until the program
// takes it for the navigation it starts. A click that a script makes (element.click(),
// dispatchEvent) is not trusted and notes nothing, so the book cannot choose the address.
// The engine may ask about one click after the user has made the next, so the last few are
// kept. Clicks on javascript: links are refused: a clicked link may only go somewhere.
const char kWatchClicks[] = R"JS(
(function () {
    var clicked = [];
    function onClick(event) {
        var link = event.target instanceof Element ? event.target.closest('a, area') : null;
        var href = link ? link.getAttribute('href') || link.getAttributeNS('http://www.w3.org/1999/xlink', 'href') : null;
        var url = null;
        try {
            url = href ? new URL(href, document.baseURI) : null;
        } catch (e) {}
        if (url !== null && url.protocol === 'javascript:')
            event.preventDefault();
        else if (url !== null && event.isTrusted)
            clicked = clicked.concat([url.href]).slice(-8);
    }
    window.addEventListener('click', onClick, true);
    window.addEventListener('auxclick', onClick, true);
    window.folionexTakeClickedLink = function (address) {
        var at = clicked.indexOf(new URL(address).href);
        if (at >= 0)
            clicked.splice(at, 1);
        return at >= 0;
    };
})();
)JS";

// Measures the document and, given a target offset or a step, scrolls it first; a document
// that sizes its pictures by the text size (a comic's) is told it first. The engine
// puts the view on whole device pixels, so at a zoom below 1 a one-pixel step may not move
// it at all; the page therefore keeps the offset it was sent (folionexScroll) and answers
// that one while the view still stands where that offset put it. Answers
// [offset, engine offset, content height, view height, devicePixelRatio, has a body, the first
// visible line (AnchorScripts)].
const char kMeasure[] = R"JS(
(function (target, delta, zoom) {
    if (document.documentElement && document.documentElement.hasAttribute('data-fx-zoom'))
        document.documentElement.style.setProperty('--fx-zoom', zoom);
    var e = document.scrollingElement;
    var ratio = window.devicePixelRatio;
    if (!e || !document.body || document.contentType === 'application/pdf')
        return [0, 0, 0, 0, ratio, false, null];
    var s = window.folionexScroll || (window.folionexScroll = {top: e.scrollTop, offset: Math.round(e.scrollTop)});
    if (Math.abs(e.scrollTop - s.top) * ratio > 1.01)
        s.offset = Math.round(e.scrollTop); // moved by the user, the book or a new zoom
    if (target !== null || delta !== 0) {
        var wanted = target !== null ? target : s.offset + delta;
        s.offset = Math.min(Math.max(wanted, 0), Math.max(0, e.scrollHeight - e.clientHeight));
        window.scrollTo({top: s.offset, behavior: 'instant'});
    }
    s.top = e.scrollTop;
    return [s.offset, s.top, e.scrollHeight, e.clientHeight, ratio, true, %4];
})(%1, %2, %3)
)JS";

bool IsScheme(const QUrl& url, std::initializer_list<const char*> schemes)
{
    const QString scheme = url.scheme().toLower();
    return std::any_of(schemes.begin(), schemes.end(),
                       [&scheme](const char* name) { return scheme == QLatin1String(name); });
}

// The mail program gets the address, the subject and the body of a mail link, nothing more:
// no attach=, no hidden copies, no other parameters a program might act on.
QUrl MailForDesktop(const QUrl& url)
{
    QStringList kept;
    for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toLatin1()).toLower();
        if (name == QLatin1String("subject") || name == QLatin1String("body"))
            kept.append(item);
    }
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (!kept.isEmpty())
        mail.setQuery(kept.join(QLatin1Char('&')), QUrl::TolerantMode);
    return mail;
}

// The book view's profile; the first one starts the engine's deferred part.
QWebEngineProfile* NewProfile(QObject* parent)
{
    CEngineStart::Start();
    return new QWebEngineProfile(parent);
}

// A book's page shows no dialogs of its own: alert(), confirm() and prompt() would put words
// of the book's choosing in boxes that look like the program's messages, and a loop of them
// would hold the reader. Each answers at once, as if dismissed.
class CBookPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override { }
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
};

} // namespace

CExplorer1::CExplorer1(const QString& booksFolder, QWidget* parent)
    : QWidget(parent)
    , m_interceptor(new CBookUrlInterceptor(booksFolder, this))
{
    m_pdfProbe = new CPdfProbe(this);
    connect(m_pdfProbe, &CPdfProbe::Finished, this, &CExplorer1::OnPdfProbed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void CExplorer1::MakeEngine()
{
    if (m_view)
        return;
    if (!m_profile) {
        m_profile = NewProfile(this); // no storage name: off the record, nothing on disk
        m_profile->setUrlRequestInterceptor(m_interceptor);
    }

    m_page = new CBookPage(m_profile, this);
    m_page->setZoomFactor(kZoomFactors[m_nZoomLevel]);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true); // the PDF viewer
    // Left on: a book's own pictures and style sheets need it; the interceptor keeps the
    // page inside the Books folder.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, false);
    // Ways out that no request shows; the engine's switches close the rest (EngineSwitches.h).
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);

    QWebEngineScript watchClicks;
    watchClicks.setName(QStringLiteral("folionex-watch-clicks"));
    watchClicks.setSourceCode(QString::fromLatin1(kWatchClicks));
    watchClicks.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watchClicks.setWorldId(kWorld);
    watchClicks.setRunsOnSubFrames(true);
    m_page->scripts().insert(watchClicks);
    QWebEngineScript anchorFunctions;
    anchorFunctions.setSourceCode(QString::fromLatin1(AnchorScripts::kFunctions));
    anchorFunctions.setInjectionPoint(QWebEngineScript::DocumentCreation);
    anchorFunctions.setWorldId(kWorld);
    m_page->scripts().insert(anchorFunctions);

    connect(m_page, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest& request) {
        Q_EMIT BeforeNavigate2(request.url());
        if (!AcceptNavigation(request.url(), request.isMainFrame()))
            request.reject();
        else if (request.isMainFrame())
            m_bAwaitingLoad = true;
    });
    // A book gets no camera, microphone, screen, place or notifications.
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                m_page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &CExplorer1::OnNewWindowRequested);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &CExplorer1::OnLoadingChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    Q_EMIT RenderProcessTerminated();
            });
    connect(m_page, &QWebEnginePage::scrollPositionChanged, this, &CExplorer1::OnEngineScrolled);
    connect(m_page, &QWebEnginePage::contentsSizeChanged, this, &CExplorer1::OnEngineResized);

    ApplySchemeToPage();

    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    // The reader offers no context menu over the book.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->hide();
    layout()->addWidget(m_view);
}

void CExplorer1::DropEngine()
{
    // Answers still on their way find nobody, and the page's own work ends with it. The page
    // may be the one reporting now: both go once its call has returned.
    ++m_nSerial;
    m_bDocument = false;
    m_bBody = false;
    m_bAwaitingLoad = false;
    m_bCompletePending = false;
    m_bPageLoadAsked = false;
    m_nPending = 0;
    m_goToLine.reset();
    m_view->hide();
    m_view->deleteLater();
    m_page->deleteLater();
    m_view = nullptr;
    m_page = nullptr;
}

CExplorer1::~CExplorer1()
{
    ++m_nSerial; // answers still on their way find nobody
    delete m_findWindow;
    delete m_view;
    delete m_page; // before its profile
    delete m_profile;
}

void CExplorer1::Navigate(const QUrl& url)
{
    m_strMissingHelper.clear();
    m_servedNavigation.clear(); // nor does a served book still being made load then
    const QString localFilePath = url.toLocalFile();
    const BookFormat format = m_interceptor->AdmitBook(url);
    // This one comes instead of any other PDF's look.
    if (format != BookFormat::Pdf || url != m_probedPdf)
        EndPdfLook();
    switch (format) {
    case BookFormat::Pdf:
        // The view loads it only once the probe has: perhaps already, when it was prepared.
        ProbePdf(url);
        m_bPdfAsked = true;
        if (m_pdfVerdict) {
            // Shown as the engine shows a page: after this call has returned.
            QTimer::singleShot(0, this, [this] {
                if (m_bPdfAsked && m_pdfVerdict)
                    ShowProbedPdf();
            });
        }
        return;
    case BookFormat::Epub:
    case BookFormat::Mobi:
    case BookFormat::Text:
    case BookFormat::Fb2:
    case BookFormat::Comic:
        MakeEngine();
        ShowPages(nullptr);
        // Loaded once its document is made; the page shown meanwhile stays live.
        m_servedNavigation = url;
        OpenServedBook(localFilePath, format);
        // Reported as the engine reports a page: after this call has returned.
        QTimer::singleShot(0, this, &CExplorer1::OnServedBookOpened);
        return;
    case BookFormat::Html:
        MakeEngine();
        ShowPages(nullptr);
        m_servedContents.clear();
        m_bPageLoadAsked = true;
        m_page->load(url);
        return;
    case BookFormat::Djvu:
        if (OpenPages(DjvuBookView(), localFilePath))
            return;
        break;
    case BookFormat::NotABook:
        break;
    }
    QTimer::singleShot(0, this, [this, url] { Q_EMIT NavigateError(url); });
}

void CExplorer1::Navigate(const QString& localFilePath)
{
    Navigate(CBookUrlInterceptor::FileUrl(QFile::encodeName(localFilePath)));
}

void CExplorer1::PrepareBook(const QString& localFilePath)
{
    // A book that is not plainly inside the Books folder is opened only once Navigate has
    // admitted it.
    if (!m_interceptor->IsInsideBooks(QUrl::fromLocalFile(localFilePath)))
        return;
    const BookFormat format = FormatOfFile(QFile::encodeName(localFilePath).toStdString());
    if (format == BookFormat::Epub || format == BookFormat::Mobi || format == BookFormat::Text || format == BookFormat::Fb2
        || format == BookFormat::Comic)
        OpenServedBook(localFilePath, format);
    else if (format == BookFormat::Pdf) {
        ProbePdf(CBookUrlInterceptor::FileUrl(QFile::encodeName(localFilePath)));
        PdfBookView(); // made now too, hidden: the book opens in it at once
    }
}

void CExplorer1::OpenServedBook(const QString& localFilePath, BookFormat format)
{
    if (m_servedOpening && localFilePath == m_strServedPath)
        return; // opened, or on its way
    m_strServedPath = localFilePath;
    // An opening still under way for another book ends on its own, and nobody hears of it.
    delete m_servedOpening;
    m_servedOpening = new QFutureWatcher<std::shared_ptr<const CServedBook>>(this);
    connect(m_servedOpening, &QFutureWatcherBase::finished, this, &CExplorer1::OnServedBookOpened);
    m_servedOpening->setFuture(QtConcurrent::run(&CBookSchemeHandler::OpenBook, localFilePath, format));
}

void CExplorer1::OnServedBookOpened()
{
    if (m_servedNavigation.isEmpty() || !m_servedOpening->isFinished())
        return; // kept until Navigate asks for it
    const QUrl url = std::exchange(m_servedNavigation, QUrl());
    MakeEngine();
    if (!m_bookScheme) {
        m_bookScheme = new CBookSchemeHandler(this);
        m_profile->installUrlSchemeHandler(CBookSchemeHandler::kScheme, m_bookScheme);
    }
    const QUrl page = m_bookScheme->Serve(m_servedOpening->result());
    m_servedContents = m_servedOpening->result() ? m_servedOpening->result()->Contents() : std::vector<ContentsEntry>();
    m_interceptor->SetServedBook(page);
    if (page.isEmpty()) {
        Q_EMIT NavigateError(url);
        return;
    }
    m_bPageLoadAsked = true;
    m_page->load(page);
}

void CExplorer1::ProbePdf(const QUrl& url)
{
    // A look at the file as it is now, under way or done, stands: a file written or replaced
    // since is looked at again.
    if (url == m_probedPdf && m_pdfProbe->IsLookAt(url.toLocalFile()))
        return;
    m_probedPdf = url;
    m_pdfVerdict.reset();
    m_bPdfAsked = false;
    m_pdfProbe->Start(url.toLocalFile());
}

void CExplorer1::EndPdfLook()
{
    m_pdfProbe->Stop();
    m_bPdfAsked = false;
}

void CExplorer1::OnPdfProbed(CPdfProbe::Verdict verdict)
{
    m_pdfVerdict = verdict;
    if (m_bPdfAsked)
        ShowProbedPdf();
    else if (verdict == CPdfProbe::Verdict::Opens)
        PdfBookView()->Prepare(m_probedPdf.toLocalFile()); // read while the loading page shows
}

void CExplorer1::ShowProbedPdf()
{
    // The verdict holds for the file as the probe began to read it.
    if (!m_pdfProbe->IsLookAt(m_probedPdf.toLocalFile())) {
        ProbePdf(m_probedPdf);
        m_bPdfAsked = true;
        return;
    }
    // One verdict, one showing: another Navigate looks again.
    const CPdfProbe::Verdict verdict = *m_pdfVerdict;
    m_pdfVerdict.reset();
    EndPdfLook();
    if (verdict == CPdfProbe::Verdict::Opens) {
        // The view checks the file again, as it loads it.
        if (OpenPages(PdfBookView(), m_probedPdf.toLocalFile()))
            return;
    } else {
        ShowPages(nullptr);
    }
    if (verdict == CPdfProbe::Verdict::Missing)
        m_strMissingHelper = CPdfProbe::HelperPath();
    Q_EMIT NavigateError(m_probedPdf);
}

CPdfBookView* CExplorer1::PdfBookView()
{
    if (!m_pdf) {
        m_pdf = new CPdfBookView(this);
        m_pdf->SetColourScheme(m_scheme);
        m_pdf->hide();
        layout()->addWidget(m_pdf);
        connect(m_pdf, &CPdfBookView::ScrollMetricsChanged, this, &CExplorer1::ScrollMetricsChanged);
        // The user's click on a link out of the book: web and mail links go to the desktop,
        // anything else goes nowhere.
        connect(m_pdf, &CPdfBookView::LinkClicked, this, [this](const QUrl& url) {
            Q_EMIT BeforeNavigate2(url);
            if (IsScheme(url, {"http", "https", "mailto"}))
                OpenOnDesktop(url);
        });
    }
    return m_pdf;
}

CDjvuBookView* CExplorer1::DjvuBookView()
{
    if (!m_djvu) {
        m_djvu = new CDjvuBookView(this);
        m_djvu->hide();
        layout()->addWidget(m_djvu);
        connect(m_djvu, &CDjvuBookView::ScrollMetricsChanged, this, &CExplorer1::ScrollMetricsChanged);
    }
    return m_djvu;
}

bool CExplorer1::OpenPages(CPagedView* pages, const QString& localFilePath)
{
    // One book open at a time: the other views of pages let theirs go first.
    for (CPagedView* other : PageViews()) {
        if (other && other != pages)
            other->Close();
    }
    pages->SetZoom(kZoomFactors[m_nZoomLevel]);
    // Laid out at the size it will show at, the whole of this view, before it shows.
    pages->Widget()->setGeometry(rect());
    if (!pages->Open(localFilePath)) {
        ShowPages(nullptr);
        return false;
    }
    // Reported once the call has returned, as the engine reports a page. The pages show
    // then, once the reader has put its place at the top, so that they are drawn there first.
    QTimer::singleShot(0, this, [this, pages] {
        if (Pages() != pages)
            return;
        ShowPages(pages);
        Q_EMIT DocumentComplete();
    });
    return true;
}

void CExplorer1::ShowLoadingPage()
{
    EndPdfLook();
    if (!m_plainLoading) {
        m_plainLoading = new CPlainLoadingPage(this);
        m_plainLoading->SetColourScheme(m_scheme);
        m_plainLoading->hide();
        layout()->addWidget(m_plainLoading);
    }
    ShowPages(nullptr);
    // Reported as the engine reports a page: after this call has returned, and only while it
    // still shows.
    QTimer::singleShot(0, this, [this] {
        if (m_plainLoading->isVisibleTo(this))
            Q_EMIT DocumentComplete();
    });
}

void CExplorer1::ShowPages(CPagedView* pages)
{
    // The ones going first: the layout gives the one that shows all the room at once.
    for (CPagedView* other : PageViews()) {
        if (other && other != pages) {
            other->Close();
            other->Widget()->hide();
        }
    }
    // Without pages, the engine shows, or else the loading page drawn without it.
    QWidget* shown = pages ? pages->Widget() : m_view ? static_cast<QWidget*>(m_view)
                                                      : m_plainLoading;
    for (QWidget* other : {static_cast<QWidget*>(m_view), static_cast<QWidget*>(m_plainLoading)}) {
        if (other && other != shown)
            other->hide();
    }
    if (!shown)
        return;
    shown->show();
    setFocusProxy(shown);
    if (pages)
        DropEngineBehindPages();
}

void CExplorer1::DropEngineBehindPages()
{
    // Behind a book's pages the engine's page is only the loading page: once that has been
    // reported complete, the engine's view and page go, and their renderer with them, until
    // another book needs the engine.
    // Not at once: the pages are drawn first, and letting the page go takes a while.
    QTimer::singleShot(kDropEngineMs, this, [this] {
        CPagedView* pages = Pages();
        if (pages && pages->Widget()->isVisible() && !m_bPageLoadAsked && m_view)
            DropEngine();
    });
}

std::array<CPagedView*, 2> CExplorer1::PageViews() const
{
    return {m_pdf, m_djvu};
}

CPagedView* CExplorer1::Pages() const
{
    for (CPagedView* pages : PageViews()) {
        if (pages && pages->IsOpen())
            return pages;
    }
    return nullptr;
}

CPdfBookView* CExplorer1::PdfView() const
{
    return m_pdf && m_pdf->IsOpen() ? m_pdf : nullptr;
}

CDjvuBookView* CExplorer1::DjvuView() const
{
    return m_djvu && m_djvu->IsOpen() ? m_djvu : nullptr;
}

QString CExplorer1::MissingHelper() const
{
    return m_strMissingHelper;
}

bool CExplorer1::Document() const
{
    return Pages() || m_bDocument;
}

bool CExplorer1::Body() const
{
    return Pages() || (m_bDocument && m_bBody);
}

int CExplorer1::ScrollTop() const
{
    if (const CPagedView* pages = Pages())
        return pages->ScrollTop();
    return Body() ? m_nScrollTop : 0;
}

int CExplorer1::ScrollHeight() const
{
    if (const CPagedView* pages = Pages())
        return pages->ScrollHeight();
    return Body() ? m_nScrollHeight : 0;
}

void CExplorer1::ScrollTo(int y)
{
    if (CPagedView* pages = Pages()) {
        pages->ScrollTo(y);
        return;
    }
    if (!Body())
        return;
    m_nScrollTop = std::clamp(y, 0, MaxScrollTop());
    RunMeasure(QString::number(y), 0);
}

void CExplorer1::ScrollBy(int dy)
{
    if (CPagedView* pages = Pages()) {
        pages->ScrollBy(dy);
        return;
    }
    if (!Body() || dy == 0)
        return;
    m_nScrollTop = std::clamp(m_nScrollTop + dy, 0, MaxScrollTop());
    RunMeasure(QStringLiteral("null"), dy);
}

void CExplorer1::SetZoomLevel(int level)
{
    level = std::clamp(level, 0, 4);
    if (level == m_nZoomLevel)
        return;
    m_nZoomLevel = level;
    if (m_page)
        m_page->setZoomFactor(kZoomFactors[level]);
    if (CPagedView* pages = Pages()) {
        pages->SetZoom(kZoomFactors[level]);
        return;
    }
    if (!Body())
        return;
    // The page lays itself out again at the new size; until it answers at that zoom, the
    // engine's own figures may still be those of the old one.
    m_bZoomPending = true;
    m_nZoomChecks = 0;
    QueryMetrics();
}

int CExplorer1::ZoomLevel() const
{
    return m_nZoomLevel;
}

std::string CExplorer1::Anchor() const
{
    if (const CPdfBookView* pdf = PdfView())
        return FormatAnchor(pdf->PlaceOf(pdf->ScrollTop()));
    // A DjVu book's place is its offset and percentage alone.
    return Body() && !Pages() ? m_strAnchor : std::string();
}

void CExplorer1::ScrollToAnchor(const std::string& anchor, std::function<void(bool)> done)
{
    m_goToLine.reset();
    const std::optional<ContentAnchor> place = ParseAnchor(anchor);
    if (CPdfBookView* pdf = PdfView()) {
        const int offset = place && std::holds_alternative<PageAnchor>(*place) ? pdf->OffsetOf(std::get<PageAnchor>(*place)) : -1;
        if (offset >= 0)
            pdf->ScrollTo(offset);
        done(offset >= 0);
        return;
    }
    if (Pages() || !Body() || !place || !std::holds_alternative<WebAnchor>(*place)) {
        done(false);
        return;
    }
    m_goToLine = LineToGoTo{std::get<WebAnchor>(*place), std::move(done), 0, false};
    GoToLine();
}

void CExplorer1::GoToLine()
{
    // The line is looked for in the document laid out as it shows: not before a new zoom
    // has reached it, nor while a scroll of ours is on its way.
    if (!m_goToLine || m_goToLine->asked || !EngineFiguresUsable())
        return;
    m_goToLine->asked = true;
    m_page->runJavaScript(AnchorScripts::GoToLine(m_goToLine->anchor), kWorld, [this, serial = m_nSerial](const QVariant& answer) {
        if (serial != m_nSerial || !m_goToLine)
            return;
        LineToGoTo line = std::move(*m_goToLine);
        m_goToLine.reset();
        const QVariantList values = answer.toList();
        if (values.size() != 2) {
            line.done(false);
            return;
        }
        const double zoomShown = values[1].toDouble() / m_view->devicePixelRatioF();
        if (std::abs(zoomShown - kZoomFactors[m_nZoomLevel]) > 0.005 && ++line.checks < kZoomChecksMax) {
            line.asked = false;
            m_goToLine = std::move(line);
            QTimer::singleShot(kZoomCheckMs, this, &CExplorer1::GoToLine);
            return;
        }
        ScrollTo(values[0].toInt());
        line.done(true);
    });
}

void CExplorer1::Find()
{
    if (!m_findWindow)
        m_findWindow = new CFindWindow([this](const QString& text, bool backward, bool matchCase,
                                              const CFindWindow::Answer& answer) { FindText(text, backward, matchCase, answer); },
                                       this);
    m_findWindow->Open();
}

void CExplorer1::Print()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, window());
    if (dialog.exec() == QDialog::Accepted)
        PrintDocument(&printer);
}

void CExplorer1::PrintPreview()
{
    QPrinter printer;
    QPrintPreviewDialog dialog(&printer, window());
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &CExplorer1::PrintDocument);
    dialog.exec();
}

void CExplorer1::SetColourScheme(ColourScheme scheme)
{
    m_scheme = scheme;
    if (m_page) {
        ApplySchemeToPage();
        m_page->runJavaScript(PageScripts::SchemeStyle(scheme), kWorld);
    }
    if (m_plainLoading)
        m_plainLoading->SetColourScheme(scheme);
    if (m_pdf)
        m_pdf->SetColourScheme(scheme);
}

void CExplorer1::ApplySchemeToPage()
{
    // The page's own ground before its document paints: no white flash in the dark.
    const SchemeColours colours = ColoursOf(m_scheme);
    m_page->setBackgroundColor(QColor(GetRValue(colours.page), GetGValue(colours.page), GetBValue(colours.page)));
    const QString script = PageScripts::SchemeStyle(m_scheme);
    QWebEngineScript style;
    style.setName(QStringLiteral("folionex-scheme"));
    style.setSourceCode(script);
    style.setInjectionPoint(QWebEngineScript::DocumentCreation);
    style.setWorldId(kWorld);
    style.setRunsOnSubFrames(true);
    for (const QWebEngineScript& old : m_page->scripts().find(style.name()))
        m_page->scripts().remove(old);
    m_page->scripts().insert(style);
}

void CExplorer1::Contents(const ContentsAnswer& answer)
{
    if (Pages()) {
        // A DjVu book's outline is not read: it has no contents here.
        std::vector<ContentsPlace> places;
        for (const CPdfBookView::OutlineEntry& entry : PdfView() ? PdfView()->Outline() : std::vector<CPdfBookView::OutlineEntry>())
            places.push_back({entry.title, entry.depth, entry.offset});
        answer(places);
        return;
    }
    if (!Body()) {
        answer({});
        return;
    }
    m_page->runJavaScript(PageScripts::ContentsPlaces(m_servedContents), kWorld,
                          [this, answer, serial = m_nSerial](const QVariant& result) {
                              std::vector<ContentsPlace> places;
                              if (serial == m_nSerial) {
                                  for (const QVariant& item : result.toList()) {
                                      const QVariantList entry = item.toList();
                                      if (entry.size() == 3)
                                          places.push_back({entry[0].toString(), entry[1].toInt(), entry[2].toInt()});
                                  }
                              }
                              answer(places);
                          });
}

QWebEngineView* CExplorer1::View() const
{
    return m_view;
}

bool CExplorer1::AcceptNavigation(const QUrl& url, bool mainFrame)
{
    if (m_interceptor->IsBookPage(url))
        return true;
    // A web or mail link the user clicks goes to the desktop; the reader stays on its book.
    if (IsScheme(url, {"http", "https", "mailto"})) {
        OpenIfClicked(url);
        return false;
    }
    // Frames that a book builds for itself reach nothing the interceptor would not allow.
    return !mainFrame && IsScheme(url, {"about", "data", "blob"});
}

void CExplorer1::OnNewWindowRequested(QWebEngineNewWindowRequest& request)
{
    const QUrl url = request.requestedUrl();
    Q_EMIT BeforeNavigate2(url);
    // No new windows: a link the user meant for one opens as any other link would.
    if (!request.isUserInitiated())
        return;
    if (m_interceptor->IsBookPage(url))
        m_page->load(url);
    else if (IsScheme(url, {"http", "https", "mailto"}))
        OpenIfClicked(url);
}

void CExplorer1::OpenIfClicked(const QUrl& url)
{
    // The clicked link was noted while the click was dispatched, before the engine asked to
    // go anywhere; what a script chose instead, even during the user's click, is not it.
    const QString address = QString::fromUtf8(
        QJsonDocument(QJsonArray{url.toString(QUrl::FullyEncoded)}).toJson(QJsonDocument::Compact));
    m_page->runJavaScript(QStringLiteral("window.folionexTakeClickedLink && folionexTakeClickedLink(%1[0])").arg(address),
                          kWorld, [this, url, serial = m_nSerial](const QVariant& clicked) {
                              if (serial == m_nSerial && clicked.toBool())
                                  OpenOnDesktop(url);
                          });
}

void CExplorer1::OpenOnDesktop(const QUrl& url)
{
    QDesktopServices::openUrl(IsScheme(url, {"mailto"}) ? MailForDesktop(url) : url);
}

void CExplorer1::FindText(const QString& text, bool backward, bool matchCase, const CFindWindow::Answer& answer)
{
    if (CPagedView* pages = Pages()) {
        const CPagedView::FindResult found = pages->FindText(text, backward, matchCase);
        if (answer)
            answer(found.active, found.count);
        return;
    }
    if (!m_page) {
        if (answer)
            answer(0, 0);
        return;
    }
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (matchCase)
        flags |= QWebEnginePage::FindCaseSensitively;
    if (!answer) {
        m_page->findText(text, flags);
        return;
    }
    m_page->findText(text, flags, [answer](const QWebEngineFindTextResult& result) {
        answer(result.activeMatch(), result.numberOfMatches());
    });
}

bool CExplorer1::PrintDocument(QPrinter* printer)
{
    if (CPagedView* pages = Pages())
        return pages->Print(printer);
    if (!m_view)
        return false;
    // The print preview paints while it asks, so wait here for the engine.
    QEventLoop loop;
    bool printed = false;
    const auto finished = connect(m_view, &QWebEngineView::printFinished, &loop, [&](bool success) {
        printed = success;
        loop.quit();
    });
    m_view->print(printer);
    loop.exec();
    disconnect(finished);
    return printed;
}

void CExplorer1::OnLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        OnDocumentLoaded();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        Q_EMIT NavigateError(info.url());
        OnDocumentLoaded();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A refused navigation ends as stopped and leaves the book where it was. When a
        // book's script started it while the book itself was loading, the engine reports
        // nothing more for the book: watch for its end here.
        if (m_bAwaitingLoad && !m_interceptor->IsBookPage(info.url()))
            AwaitDocumentReady();
        break;
    default:
        break;
    }
}

void CExplorer1::AwaitDocumentReady()
{
    if (!m_page)
        return;
    m_page->runJavaScript(QStringLiteral("document.readyState"), kWorld, [this, serial = m_nSerial](const QVariant& state) {
        if (serial != m_nSerial || !m_bAwaitingLoad)
            return;
        if (state.toString() == QLatin1String("complete"))
            OnDocumentLoaded();
        else
            QTimer::singleShot(kReadyCheckMs, this, &CExplorer1::AwaitDocumentReady);
    });
}

void CExplorer1::OnDocumentLoaded()
{
    m_bAwaitingLoad = false;
    // The engine's figures at this point may still be those of a part of the page, and the
    // zoom carries over to the new document, though perhaps not yet: measure the document
    // before reporting it complete.
    ++m_nSerial;
    m_nPending = 0;
    m_bQueryAgain = false;
    m_bCompletePending = true;
    m_bZoomPending = true;
    m_nZoomChecks = 0;
    m_strAnchor.clear();
    m_goToLine.reset(); // a line of the document before
    RunMeasure(QStringLiteral("null"), 0);
}

void CExplorer1::RunMeasure(const QString& target, int delta)
{
    if (!m_page)
        return; // gone with the engine: a later look finds nothing to measure
    ++m_nPending;
    const int serial = m_nSerial;
    m_page->runJavaScript(QString::fromLatin1(kMeasure)
                              .arg(target)
                              .arg(delta)
                              .arg(kZoomFactors[m_nZoomLevel])
                              .arg(QLatin1String(AnchorScripts::kFirstLine)),
                          kWorld,
                          [this, serial](const QVariant& result) { OnMeasured(serial, result); });
}

void CExplorer1::QueryMetrics()
{
    if (m_nPending > 0)
        m_bQueryAgain = true;
    else
        RunMeasure(QStringLiteral("null"), 0);
}

void CExplorer1::OnMeasured(int serial, const QVariant& result)
{
    if (serial != m_nSerial)
        return;
    --m_nPending;
    const QVariantList values = result.toList();
    const bool answered = values.size() == 7;
    const int oldTop = m_nScrollTop;
    const int oldHeight = m_nScrollHeight;
    m_bBody = answered && values[5].toBool(); // a page that cannot be asked has nothing to scroll
    if (answered) {
        m_nScrollHeight = values[2].toInt();
        m_nClientHeight = values[3].toInt();
    }
    if (m_nPending > 0)
        return; // a later answer brings the offset of a later request

    if (answered) {
        m_nScrollTop = values[0].toInt();
        m_dEngineTop = values[1].toDouble();
        const std::optional<WebAnchor> line = AnchorScripts::AnchorOfAnswer(values[6]);
        m_strAnchor = line ? FormatAnchor(*line) : std::string();
        const double zoomShown = values[4].toDouble() / m_view->devicePixelRatioF();
        if (m_bZoomPending && m_bBody && std::abs(zoomShown - kZoomFactors[m_nZoomLevel]) > 0.005
            && ++m_nZoomChecks < kZoomChecksMax) {
            QTimer::singleShot(kZoomCheckMs, this, &CExplorer1::QueryMetrics);
            return;
        }
    }
    m_bZoomPending = false;
    if (m_bCompletePending) {
        m_bCompletePending = false;
        m_bDocument = true;
        m_bPageLoadAsked = false;
        Q_EMIT DocumentComplete();
        DropEngineBehindPages();
    } else if (m_nScrollTop != oldTop || m_nScrollHeight != oldHeight) {
        Q_EMIT ScrollMetricsChanged();
    }
    if (m_bQueryAgain) {
        m_bQueryAgain = false;
        QueryMetrics();
    }
    GoToLine();
}

// The engine reports device-independent pixels at the page's zoom. Its figures are taken at
// once unless a query of ours is out or a new zoom is not yet seen; either way the page is
// asked, since it alone knows whether the view moved off the offset it was sent.
bool CExplorer1::EngineFiguresUsable() const
{
    return Body() && !m_bCompletePending && m_nPending == 0 && !m_bZoomPending;
}

void CExplorer1::OnEngineScrolled(const QPointF& position)
{
    const double zoom = kZoomFactors[m_nZoomLevel];
    const double engineTop = position.y() / zoom;
    if (!Body() || std::abs(engineTop - m_dEngineTop) * zoom < 0.5)
        return; // where our own scrolling put it
    if (EngineFiguresUsable()) {
        m_nScrollTop = qRound(engineTop);
        m_dEngineTop = engineTop;
        Q_EMIT ScrollMetricsChanged();
    }
    QueryMetrics();
}

void CExplorer1::OnEngineResized(const QSizeF& size)
{
    if (!Body())
        return;
    if (EngineFiguresUsable()) {
        m_nScrollHeight = qRound(size.height() / kZoomFactors[m_nZoomLevel]);
        Q_EMIT ScrollMetricsChanged();
    }
    QueryMetrics();
}

int CExplorer1::MaxScrollTop() const
{
    if (const CPdfBookView* pdf = PdfView())
        return pdf->MaxScrollTop();
    if (const CPagedView* pages = Pages())
        return pages->ScrollHeight(); // the end of the last page: a little beyond the last top

    return std::max(0, m_nScrollHeight - m_nClientHeight);
}
