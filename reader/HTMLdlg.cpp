#include "reader/HTMLdlg.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <optional>
#include <utility>

#include "controls/ColourButton.h"
#include "controls/DialogUnits.h"
#include "controls/GdiDraw.h"
#include "controls/TBButton.h"
#include "controls/WindowGradient.h"
#include "catalog/BookRecord.h"
#include "catalog/ContentAnchor.h"
#include "tray/SendToTray.h"
#include "platform/MessageBox.h"
#include "platform/WindowFrame.h"
#include "reader/BookUrlInterceptor.h"
#include "reader/ContentsWindow.h"
#include "reader/Explorer1.h"
#include "catalog/ReadingMath.h"
#include "formats/BookContents.h"
#include "formats/BookFormat.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "resources/Pictures.h"

namespace {

constexpr COLORREF kSpeedFrameColour = RGB(57, 20, 78);

// One picture button of the strip: command id, pictures, caption (never drawn, but read
// out by screen readers), tooltip, handler and place in dialog units.
struct PictureButton {
    unsigned id;
    unsigned normal;
    unsigned hot;
    const char* caption;
    const char* tip;
    void (CHTMLdlg::*command)();
    int x, y, width, height;
};

const PictureButton kPictureButtons[] = {
    {CHTMLdlg::IDC_PRINT, Pictures::kPrint, Pictures::kPrintHot, "Print", "Open the Printing screen",
     &CHTMLdlg::OnPrint, 226, 4, 37, 32},
    {CHTMLdlg::IDC_PREVIEW, Pictures::kPreview, Pictures::kPreviewHot, "Preview", "Open the Print Preview screen",
     &CHTMLdlg::OnPreview, 264, 4, 37, 32},
    {CHTMLdlg::IDC_SEARCH, Pictures::kSearch, Pictures::kSearchHot, "Search...", "Search for some text...(Key F)",
     &CHTMLdlg::OnSearch, 188, 4, 37, 32},
    {CHTMLdlg::IDC_CONTENTS, Pictures::kContents, Pictures::kContentsHot, "Contents", "The book's Contents (Key C)",
     &CHTMLdlg::OnContents, 150, 4, 37, 32},
    {CHTMLdlg::IDC_LARGER, Pictures::kLarger, Pictures::kLargerHot, "Larger", "Increase the Text size (Key Z)",
     &CHTMLdlg::OnLarger, 112, 4, 37, 32},
    {CHTMLdlg::IDC_SMALLER, Pictures::kSmaller, Pictures::kSmallerHot, "Smaller", "Reduce the Text size (Key X)",
     &CHTMLdlg::OnSmaller, 74, 4, 37, 32},
    {CHTMLdlg::IDC_AUTOSCROLL, Pictures::kAutoScroll, Pictures::kAutoScrollHot, "AutoScroll", "Auto Scrolling (Key A)",
     &CHTMLdlg::OnToggleAutoScroll, 7, 4, 37, 32},
    {CHTMLdlg::IDCANCEL, Pictures::kFinished, Pictures::kFinishedHot, "Finished", "Mark this book as Finished",
     &CHTMLdlg::OnFinished, 302, 4, 37, 32},
    {CHTMLdlg::IDC_TRAY, Pictures::kTray, Pictures::kTrayHot, "Tray", "Close to the System Tray (Key Esc)",
     &CHTMLdlg::OnTray, 340, 4, 37, 32},
    {CHTMLdlg::IDOK, Pictures::kMarkExit, Pictures::kMarkExitHot, "Mark && Exit", "Bookmark and Exit to the Library",
     &CHTMLdlg::OnMarkAndExit, 378, 4, 36, 32},
};

// The reader's keys besides the digits (which set the auto-scroll speed), as its tooltips
// name them.
struct ReaderKey {
    int key;
    void (CHTMLdlg::*command)();
};

const ReaderKey kReaderKeys[] = {
    {Qt::Key_Escape, &CHTMLdlg::OnTray},
    {Qt::Key_A, &CHTMLdlg::OnToggleAutoScroll},
    {Qt::Key_C, &CHTMLdlg::OnContents},
    {Qt::Key_G, &CHTMLdlg::OnGoToPercent},
    {Qt::Key_N, &CHTMLdlg::OnColourScheme},
    {Qt::Key_F, &CHTMLdlg::OnSearch},
    {Qt::Key_H, &CHTMLdlg::OnToggleOptions},
    {Qt::Key_X, &CHTMLdlg::OnSmaller},
    {Qt::Key_Z, &CHTMLdlg::OnLarger},
};

// File names are the file system's bytes.
QString LocalPath(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The file: URL of a path, every byte of its name kept (CBookUrlInterceptor::FileUrl).
QUrl FileUrl(const std::string& path)
{
    return CBookUrlInterceptor::FileUrl(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString Shown(const std::string& text)
{
    const std::string shown = ShownName(text);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// The digit keys are the main row's keys, whatever Shift and the layout make them type
// (Shift+1 types "!", the AZERTY row types "&" and "é"): they are told by their place.
std::optional<int> DigitKey(const QKeyEvent& event)
{
    if (event.modifiers() & Qt::KeypadModifier)
        return std::nullopt;
    if (const quint32 scanCode = event.nativeScanCode(); scanCode != 0) {
#ifdef Q_OS_WIN
        return DigitOfTopRowKey(scanCode);
#else
        // X11 and Wayland number the keys as the Linux input code + 8.
        return scanCode >= 8 ? DigitOfTopRowKey(scanCode - 8) : std::nullopt;
#endif
    }
    // A key with no place on a keyboard (one made up by software): its own digit.
    if (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9)
        return event.key() - Qt::Key_0;
    return std::nullopt;
}

std::vector<int> OffsetsOf(const std::vector<CExplorer1::ContentsPlace>& places)
{
    std::vector<int> offsets;
    for (const CExplorer1::ContentsPlace& place : places)
        offsets.push_back(place.offset);
    return offsets;
}

} // namespace

CHTMLdlg::CHTMLdlg(QWidget* parent, BookToRead book, std::string booksFolder)
    : CReaderWindow(parent)
    , m_strBooksFolder(std::move(booksFolder))
    , m_book(std::move(book))
{
    // A window of its own in the task bar, sizable, with minimise and maximise boxes.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    // Modal to the library alone, so that the tray menu still reaches the program.
    setWindowModality(Qt::WindowModal);

    CreateControls();

    std::int32_t scheme = 0;
    ReadValue(CCurrentUserRegistryObject(), kColourScheme, scheme);
    // Before the loading page: a night reader is not dazzled while the book opens.
    m_browser->SetColourScheme(SchemeFromNumber(scheme));

    std::int32_t hide = 0;
    ReadValue(CCurrentUserRegistryObject(), kHideTb, hide);
    m_bHideToolbar = hide != 0;
    m_bAppliedHideToolbar = !m_bHideToolbar; // so that the first layout applies it

    m_browserPause.setSingleShot(true);
    connect(&m_browserPause, &QTimer::timeout, this, [this] {
        m_browser->setGeometry(m_rcBrowser.x(), m_rcBrowser.y(), std::max(0, m_rcBrowser.width()),
                               std::max(0, m_rcBrowser.height()));
        m_browser->show();
        if (m_bToolbarAfterPause) {
            m_bToolbarAfterPause = false;
            ApplyToolbarState();
        }
        m_nReflowChecksLeft = kReflowChecks;
        SetTimer(TIMER_REFLOW, kReflowMs);
    });
}

CHTMLdlg::~CHTMLdlg()
{
    qApp->removeEventFilter(this);
    WriteValue(CCurrentUserRegistryObject(), kHideTb, m_bHideToolbar ? 1 : 0);
    // The buttons are members of their records: free them before the window frees its children.
    m_buttons.clear();
}

void CHTMLdlg::CreateControls()
{
    const QFont dialogFont = CDialogUnits::DialogFont(QStringLiteral("Arial"), 10);
    const CDialogUnits units(dialogFont);
    setFont(dialogFont);
    resize(units.MapSize(kDefaultWidthDu, kDefaultHeightDu));
    setMinimumSize(units.MapSize(kMinimumWidthDu, kMinimumHeightDu));

    m_browser = new CExplorer1(LocalPath(m_strBooksFolder), this);
    m_browser->setGeometry(units.MapRect(7, 42, 367, 227));
    m_browser->hide();
    m_browser->setToolTip(QStringLiteral("Spacebar pages down"));
    connect(m_browser, &CExplorer1::DocumentComplete, &m_opening, &CBookOpening::OnDocumentComplete);
    connect(m_browser, &CExplorer1::NavigateError, &m_opening, &CBookOpening::OnNavigateError);
    connect(m_browser, &CExplorer1::RenderProcessTerminated, this, &CHTMLdlg::CannotLoadBook);
    connect(&m_opening, &CBookOpening::bookDue, this, [this] { m_browser->Navigate(FileUrl(m_book.path)); });
    connect(&m_opening, &CBookOpening::shown, this, &CHTMLdlg::OnBookShown);
    connect(&m_opening, &CBookOpening::failed, this, &CHTMLdlg::CannotLoadBook);

    for (const PictureButton& spec : kPictureButtons) {
        auto button = std::make_unique<CTBButton>(spec.id, spec.normal, spec.hot, kButtonBack, QString::fromLatin1(spec.tip));
        CBmpButton& widget = button->m_button;
        widget.setParent(this);
        widget.setGeometry(units.MapRect(spec.x, spec.y, spec.width, spec.height));
        widget.setText(QString::fromLatin1(spec.caption));
        widget.setToolTip(button->GetTip());
        // A click leaves the keyboard with the book, so that the space bar still pages.
        widget.setFocusPolicy(Qt::TabFocus);
        // Space presses a focused button; Enter is no click of its own.
        widget.setAutoDefault(false);
        connect(&widget, &QPushButton::clicked, this, spec.command);
        m_buttons.push_back(std::move(button));
    }

    m_sldSpeed = new QSlider(Qt::Vertical, this);
    m_sldSpeed->setGeometry(units.MapRect(44, 5, 19, 33));
    m_sldSpeed->setRange(kFastestScrollTime, kSlowestScrollTime);
    m_sldSpeed->setInvertedAppearance(true); // fastest at the top
    m_sldSpeed->setInvertedControls(true);
    m_sldSpeed->setTickPosition(QSlider::NoTicks);
    m_sldSpeed->setToolTip(QStringLiteral("Auto Scroll Speed (Keys 0-9)"));
    m_sldSpeed->setAccessibleName(QStringLiteral("Auto-scroll speed"));
    m_sldSpeed->hide();
    connect(m_sldSpeed, &QSlider::valueChanged, this, &CHTMLdlg::OnVScroll);

    m_btnOptions = new QPushButton(QStringLiteral("Hide Options"), this);
    m_btnOptions->setGeometry(units.MapRect(7, 254, 57, 13));
    m_btnOptions->setToolTip(QStringLiteral("Show/Hide the Top ToolBar (Key H)"));
    m_btnOptions->setAutoDefault(false);
    connect(m_btnOptions, &QPushButton::clicked, this, &CHTMLdlg::OnToggleOptions);

    m_btnAutoScrollText = new QPushButton(QStringLiteral("Auto Scroll On"), this);
    m_btnAutoScrollText->setGeometry(units.MapRect(66, 254, 57, 13));
    m_btnAutoScrollText->setToolTip(QStringLiteral("Auto Scrolling (Key A)"));
    m_btnAutoScrollText->setAutoDefault(false);
    m_btnAutoScrollText->hide();
    connect(m_btnAutoScrollText, &QPushButton::clicked, this, &CHTMLdlg::OnToggleAutoScroll);

    m_lblTimeLeft = new QLabel(this);
    m_lblTimeLeft->setGeometry(units.MapRect(126, 254, 200, 13));
    m_lblTimeLeft->setAccessibleName(QStringLiteral("Time left"));
    m_lblTimeLeft->hide();

    // Tab walks the strip from left to right as it is drawn, then the buttons under the book.
    std::vector<QWidget*> tabOrder;
    for (const std::unique_ptr<CTBButton>& button : m_buttons)
        tabOrder.push_back(&button->m_button);
    tabOrder.push_back(m_sldSpeed);
    std::stable_sort(tabOrder.begin(), tabOrder.end(),
                     [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    tabOrder.push_back(m_btnOptions);
    tabOrder.push_back(m_btnAutoScrollText);
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Controls the window keeps hidden.
    m_cmbTextSize = new QComboBox(this);
    m_cmbTextSize->setGeometry(units.MapRect(127, 128, 67, 13));
    m_cmbTextSize->hide();
    connect(m_cmbTextSize, &QComboBox::activated, this, &CHTMLdlg::OnTextSizeSelected);

    m_progress = new QProgressBar(this);
    m_progress->setGeometry(units.MapRect(125, 130, 70, 21));
    m_progress->setRange(0, 100);
    m_progress->hide();

    const auto hiddenButton = [&](const QString& caption, const QRect& place) {
        auto* button = new CColourButton(caption, this);
        button->setGeometry(place);
        button->m_bBold = true;
        button->m_crText = RGB(255, 255, 255);
        button->m_crFace = kHiddenButtonFace;
        button->hide();
        return button;
    };
    m_btnBookmark = hiddenButton(QStringLiteral("Bookmark"), units.MapRect(187, 131, 85, 18));
    m_btnSet = hiddenButton(QStringLiteral("Set"), units.MapRect(153, 130, 41, 19));
    m_btnGet = hiddenButton(QStringLiteral("Get"), units.MapRect(153, 130, 41, 19));
    connect(m_btnSet, &QPushButton::clicked, this, &CHTMLdlg::OnSetButton);

    // The dialog's own colours: white text on the top colour of the gradient.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowGradient::BandColour(0));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
}

void CHTMLdlg::setVisible(bool visible)
{
    // Set up once, before the window first shows, so that it opens in its place.
    const bool first = visible && !m_bInitialised;
    if (first) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
    // Its frame is known once it is on the screen: the stored rectangle includes it.
    if (first)
        PlaceWindow();
}

void CHTMLdlg::OnInitDialog()
{
    if (m_bOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // The book opens at its own text size: its stored offset was taken at that size.
    m_browser->SetZoomLevel(ClampTextSize(m_book.state.textSize));
    // A book shown as pages needs no web engine: its loading page is drawn without one, so
    // that the engine's processes never start for it.
    if (CExplorer1::ShowsAsPages(FormatOfFile(m_book.path)))
        m_browser->ShowLoadingPage();
    else
        m_browser->Navigate(FileUrl(m_strBooksFolder + "Loading.html"));
    m_browser->PrepareBook(LocalPath(m_book.path));
    m_opening.Start();
    SetTimer(TIMER_LAYOUT, kLayoutMs);

    // A speed edited by hand out of range is taken as the nearest one.
    m_book.state.scrollTime = ClampScrollTime(m_book.state.scrollTime);
    {
        const QSignalBlocker quiet(m_sldSpeed);
        m_sldSpeed->setValue(m_book.state.scrollTime);
    }

    // A book never read here keeps the first size of the window, and so does one whose
    // window would lie off every screen (a screen since taken away) or be smaller than the
    // smallest window (a damaged record): that one opens in the middle of the screen.
    const Rect& rc = m_book.state.window;
    const QRect stored(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const bool placed = rc.right > 0 && rc.bottom > 0;
    m_bPlacePending = placed && stored.width() >= minimumWidth() && stored.height() >= minimumHeight()
                      && std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) { return screen->geometry().intersects(stored); });
    if (placed && !m_bPlacePending) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    PlaceWindow();
    setWindowTitle(Shown(m_book.title));

    m_cmbTextSize->addItems({QStringLiteral("Largest"), QStringLiteral("Larger"), QStringLiteral("Medium"),
                             QStringLiteral("Smaller"), QStringLiteral("Smallest")});
    m_cmbTextSize->setCurrentIndex(m_book.state.textSize);

    m_progress->setValue(DisplayPercent(m_book.state.progress));

    SetTimer(TIMER_LAYOUT, kLayoutMs);
    setEnabled(false); // until the book has loaded
}

void CHTMLdlg::PlaceWindow()
{
    if (!m_bPlacePending)
        return;
    // The stored rectangle is the whole window, frame included.
    const Rect& rc = m_book.state.window;
    const QRect frame(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    const QMargins margins = FrameMargins(*this);
    // The frame is known only once the window manager has framed the window, and a position
    // asked before that may be taken for the frame's or for the client's: the window is placed
    // again whenever it moves or activates until its frame stands where it was stored.
    if (!margins.isNull() && geometry().marginsAdded(margins) == frame) {
        m_bPlacePending = false;
        return;
    }
    setGeometry(frame.marginsRemoved(margins));
}

QWidget* CHTMLdlg::Control(unsigned id) const
{
    switch (id) {
    case IDC_EXPLORER:
        return m_browser;
    case IDC_OPTIONS:
        return m_btnOptions;
    case IDC_AUTOSCROLL_TEXT:
        return m_btnAutoScrollText;
    case IDC_SPEED:
        return m_sldSpeed;
    case IDC_TEXTSIZE:
        return m_cmbTextSize;
    case IDC_PROGRESS:
        return m_progress;
    case IDC_BOOKMARK:
        return m_btnBookmark;
    case IDC_SET:
        return m_btnSet;
    case IDC_GET:
        return m_btnGet;
    default:
        break;
    }
    CTBButton* button = FindButton(id);
    return button ? &button->m_button : nullptr;
}

CTBButton* CHTMLdlg::FindButton(unsigned id) const
{
    for (const std::unique_ptr<CTBButton>& button : m_buttons) {
        if (button->m_nID == id)
            return button.get();
    }
    return nullptr;
}

void CHTMLdlg::OnBookShown()
{
    // Framed or not by now, the window stays where it is from here on.
    m_bPlacePending = false;
    const ReadingState stored = m_book.state;
    const OpeningPlace place = PlaceToOpenAt(stored, m_browser->width());
    if (place == OpeningPlace::Offset)
        ScrollToPosition(stored.offset);
    // Until the view is there, the place to keep is the stored one.
    m_bGoingToPlace = place != OpeningPlace::Offset;
    SetTextSize(stored.textSize);
    setEnabled(true);
    m_browser->setFocus();
    GetScrollPosition(m_nScrollHeight);
    if (place == OpeningPlace::Offset)
        return;
    // Another width (or another computer) lays the book out otherwise: its line, or where
    // the book has changed, its percentage.
    const auto arrived = [this, stored](bool found) {
        if (m_bClosing)
            return;
        if (!found) {
            int height = 0;
            GetScrollPosition(height);
            ScrollToPosition(OffsetOfPercent(DisplayPercent(stored.progress), height));
        }
        m_bGoingToPlace = false;
        GetScrollPosition(m_nScrollHeight);
        SaveWindowState();
    };
    if (place == OpeningPlace::Anchor)
        m_browser->ScrollToAnchor(stored.anchor, arrived);
    else
        arrived(false);
}

void CHTMLdlg::CannotLoadBook()
{
    // Whatever the view shows now is no place in the book: the state keeps the one it has.
    const bool shown = m_opening.IsShown();
    if (m_bClosing || !m_opening.Fail())
        return;
    QString message = QStringLiteral("Cannot Load this Book!!!");
    // Not the book's fault: a program folder without its PDF probe opens no PDF book.
    if (const QString helper = m_browser->MissingHelper(); !helper.isEmpty())
        message += QStringLiteral("\n\nThis program's helper for PDF books is missing:\n") + helper;
    MessageBox::Show(this, message);
    if (shown) {
        MarkAndExit(ReadingOutcome::CouldNotLoad);
        return;
    }
    // A book that never showed was not read: nothing to ask, nothing to mark. Its file may
    // not even be there any more.
    SaveAndClose(ReadingOutcome::CouldNotLoad);
}

int CHTMLdlg::GetScrollPosition(int& height) const
{
    height = 1;
    if (!m_browser->Body())
        return 0;
    height = m_browser->ScrollHeight();
    return m_browser->ScrollTop();
}

void CHTMLdlg::ScrollToPosition(int offset)
{
    m_browser->ScrollTo(offset);
}

void CHTMLdlg::ScrollDownOnePixel()
{
    m_browser->ScrollBy(1);
}

void CHTMLdlg::SaveWindowState()
{
    if (!IsLoaded())
        return;
    // Only a window on the screen at a size of its own tells where the book is read: not one
    // hidden in the tray or minimised, nor one still waiting to be put at its stored place.
    // Nor a frame that does not enclose the window: margins measured while the window manager
    // was still framing the window (a frame of 1 x 1 pixels, say), where it states none.
    const QRect frame = FrameGeometry(*this);
    if (isVisible() && !isMinimized() && !m_bPlacePending && width() >= minimumWidth() && height() >= minimumHeight()
        && frame.contains(geometry()))
        m_book.state.window = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    int height = 0;
    TakePlace(height);
}

void CHTMLdlg::TakePlace(int& height)
{
    const int offset = GetScrollPosition(height);
    if (m_bGoingToPlace)
        return;
    m_book.state.offset = offset;
    m_book.state.offsetWidth = m_browser->width();
    m_book.state.anchor = m_browser->Anchor();
}

void CHTMLdlg::SaveAndClose(ReadingOutcome outcome)
{
    m_bClosing = true;
    SaveWindowState();
    m_outcome = outcome;
    for (QBasicTimer& timer : m_timers)
        timer.stop();
    m_browserPause.stop();
    UpdateScreenAwake();
    disconnect(m_browser, nullptr, this, nullptr);
    QDialog::done(QDialog::Accepted);
}

void CHTMLdlg::accept()
{
    MarkAndExit(ReadingOutcome::Closed);
}

void CHTMLdlg::reject()
{
    OnTray();
}

void CHTMLdlg::closeEvent(QCloseEvent* event)
{
    // The close box bookmarks the book as "Mark && Exit" does; that path closes the window.
    event->ignore();
    MarkAndExit(ReadingOutcome::Closed);
}

void CHTMLdlg::OnMarkAndExit()
{
    MarkAndExit(ReadingOutcome::MarkAndExit);
}

void CHTMLdlg::MarkAndExit(ReadingOutcome outcome)
{
    if (m_bClosing)
        return; // already on its way out, perhaps waiting for an answer
    m_bClosing = true;
    m_opening.Stop();

    // A view not yet at the stored place says nothing about the book either.
    MarkAndExitState state{m_book.state.progress, IsLoaded() && !m_bGoingToPlace, 0, 0};
    if (state.loaded) {
        TakePlace(state.height);
        state.position = m_book.state.offset;
    }
    bool markAsRead = false;
    if (MarkAndExitAsks(state.before)) {
        markAsRead = MessageBox::Show(this, QStringLiteral("Bookmarked!! Do you wish to Mark this Book as being Read?"),
                                      MessageBox::Buttons::YesNo)
                     == QMessageBox::Yes;
    }
    m_book.state.progress = AfterMarkAndExit(state, markAsRead);
    SaveAndClose(outcome);
}

void CHTMLdlg::OnFinished()
{
    if (m_bClosing)
        return;
    const bool finished = MessageBox::Show(this, QStringLiteral("Do you wish to Mark this Book as Finished?"),
                                           MessageBox::Buttons::YesNo)
                          == QMessageBox::Yes;
    // The library may have closed the window while the question was open.
    if (!finished || m_bClosing)
        return;
    m_book.state.progress = AfterFinished(m_book.state.progress, true);
    SaveAndClose(ReadingOutcome::Finished);
}

void CHTMLdlg::OnSetButton()
{
    int height = 0;
    ScrollToPosition(GetScrollPosition(height) + 50);
}

void CHTMLdlg::OnTray()
{
    SendToTray(this);
}

void CHTMLdlg::OnToggleOptions()
{
    m_bHideToolbar = !m_bHideToolbar;
    SetTimer(TIMER_LAYOUT, kLayoutMs);
}

void CHTMLdlg::OnToggleAutoScroll()
{
    m_bAutoScroll = m_bAutoScroll ? 0 : 1;
    SetTimer(TIMER_AUTOSCROLL, m_sldSpeed->value());
    UpdateScreenAwake();
}

void CHTMLdlg::OnContents()
{
    if (m_contents || !IsLoaded())
        return;
    m_browser->Contents([self = QPointer<CHTMLdlg>(this)](const std::vector<CExplorer1::ContentsPlace>& places) {
        if (!self || self->m_bClosing || self->m_contents)
            return;
        int height = 0;
        const int current = CurrentContentsEntry(OffsetsOf(places), self->GetScrollPosition(height));
        self->m_contents = new CContentsWindow(places, current, self);
        // A move by the contents is a place like any other.
        connect(self->m_contents, &CContentsWindow::chosen, self, [self](int offset) {
            self->ScrollToPosition(offset);
            self->SaveWindowState();
        });
        self->m_contents->open();
    });
}

void CHTMLdlg::OnColourScheme()
{
    const ColourScheme scheme = NextScheme(m_browser->Scheme());
    m_browser->SetColourScheme(scheme);
    WriteValue(CCurrentUserRegistryObject(), kColourScheme, static_cast<std::int32_t>(scheme));
}

void CHTMLdlg::OnGoToPercent()
{
    if (!IsLoaded())
        return;
    int height = 0;
    const int top = GetScrollPosition(height);
    const int end = m_browser->MaxScrollTop();
    bool ok = false;
    const int percent = QInputDialog::getInt(this, QStringLiteral("Go to"), QStringLiteral("Percentage of the book:"),
                                             end > 0 ? top * 100 / end : 0, 0, 100, 1, &ok);
    if (ok && !m_bClosing)
        GoToPercent(percent);
}

void CHTMLdlg::GoToPercent(int percent)
{
    const std::int64_t end = m_browser->MaxScrollTop();
    ScrollToPosition(static_cast<int>(end * std::clamp(percent, 0, 100) / 100));
    SaveWindowState();
}

void CHTMLdlg::UpdateTimeLeft()
{
    if (!m_bAutoScroll || !IsLoaded()) {
        KillTimer(TIMER_TIME_LEFT);
        m_lblTimeLeft->hide();
        return;
    }
    // The contents are asked each time: their places move with the text size.
    m_browser->Contents([self = QPointer<CHTMLdlg>(this)](const std::vector<CExplorer1::ContentsPlace>& places) {
        if (!self || !self->m_bAutoScroll)
            return;
        const std::vector<int> offsets = OffsetsOf(places);
        int height = 0;
        const int top = self->GetScrollPosition(height);
        const int end = self->m_browser->MaxScrollTop();
        const int period = self->m_sldSpeed->value();
        const std::int64_t chapter = offsets.empty() ? -1 : ScrollSeconds(ContentsPartEnd(offsets, top, end) - top, period);
        self->m_lblTimeLeft->setText(QString::fromStdString(TimeLeftText(chapter, ScrollSeconds(end - top, period))));
        self->m_lblTimeLeft->show();
    });
}

void CHTMLdlg::OnVScroll()
{
    KillTimer(TIMER_AUTOSCROLL);
    m_book.state.scrollTime = m_sldSpeed->value();
    SetTimer(TIMER_AUTOSCROLL, m_sldSpeed->value());
}

void CHTMLdlg::SetScrollSpeedPercent(int percent)
{
    KillTimer(TIMER_AUTOSCROLL);
    {
        const QSignalBlocker quiet(m_sldSpeed);
        m_sldSpeed->setValue(ScrollTimeForPercent(percent));
    }
    m_book.state.scrollTime = m_sldSpeed->value();
    if (m_bAutoScroll)
        SetTimer(TIMER_AUTOSCROLL, m_sldSpeed->value());
}

void CHTMLdlg::SetTextSize(int level)
{
    level = ClampTextSize(level);
    Control(IDC_LARGER)->setEnabled(level != kLargestTextSize);
    Control(IDC_SMALLER)->setEnabled(level != kSmallestTextSize);

    // The text reflows at the new size: keep the same proportion of the book at the top,
    // as a reflow after a resize does. While an earlier change is still being laid out, the
    // place from before it stays the one to keep.
    const bool reflows = IsLoaded() && level != m_browser->ZoomLevel();
    if (reflows && !m_timers[TIMER_REFLOW - TIMER_LAYOUT].isActive()) {
        m_nScrollTop = GetScrollPosition(m_nScrollHeight);
        // The same line stays at the top. Where the last change put it (or is still putting
        // it), that line's own anchor: the line that holds it at this size may begin a few
        // words earlier, and a run of changes would otherwise creep back through the book.
        // Before the book has reached its stored place, that place.
        const bool kept = m_bKeepingLine || m_nScrollTop == m_nKeptOffset;
        m_strReflowAnchor = m_bGoingToPlace ? m_book.state.anchor : kept ? m_strKeptAnchor
                                                                         : m_browser->Anchor();
    }
    m_browser->SetZoomLevel(level);
    if (reflows) {
        m_nReflowChecksLeft = kReflowChecks;
        SetTimer(TIMER_REFLOW, kReflowMs);
    }
    m_book.state.textSize = level;
    SaveWindowState();
}

void CHTMLdlg::OnLarger()
{
    SetTextSize(m_book.state.textSize + 1);
}

void CHTMLdlg::OnSmaller()
{
    SetTextSize(m_book.state.textSize - 1);
}

void CHTMLdlg::OnTextSizeSelected(int index)
{
    m_browser->SetZoomLevel(kLargestTextSize - index);
}

void CHTMLdlg::OnSearch()
{
    m_browser->Find();
}

void CHTMLdlg::OnPrint()
{
    m_browser->Print();
}

void CHTMLdlg::OnPreview()
{
    m_browser->PrintPreview();
}

void CHTMLdlg::SetTimer(int id, int ms)
{
    m_timers[static_cast<std::size_t>(id - TIMER_LAYOUT)].start(ms, Qt::PreciseTimer, this);
}

void CHTMLdlg::KillTimer(int id)
{
    m_timers[static_cast<std::size_t>(id - TIMER_LAYOUT)].stop();
}

void CHTMLdlg::timerEvent(QTimerEvent* event)
{
    for (std::size_t i = 0; i < m_timers.size(); ++i) {
        if (m_timers[i].timerId() == event->timerId()) {
            OnTimer(TIMER_LAYOUT + static_cast<int>(i));
            return;
        }
    }
    QDialog::timerEvent(event);
}

void CHTMLdlg::OnTimer(int id)
{
    switch (id) {
    case TIMER_LAYOUT:
        OnLayoutTimer();
        break;
    case TIMER_AUTOSCROLL:
        OnAutoScrollTimer();
        break;
    case TIMER_REFLOW:
        OnReflowTimer();
        break;
    case TIMER_TIME_LEFT:
        UpdateTimeLeft();
        break;
    default:
        break;
    }
}

void CHTMLdlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    PlaceWindow();
}

void CHTMLdlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The first layout, just after the window is set up, covers its first size.
    if (m_bLaidOut && !m_bClosing)
        SetTimer(TIMER_LAYOUT, kLayoutAfterSizeMs);
}

void CHTMLdlg::OnLayoutTimer()
{
    KillTimer(TIMER_LAYOUT);
    m_bLaidOut = true;
    if (IsLoaded()) {
        int height = 0;
        m_nScrollTop = GetScrollPosition(height);
        m_strReflowAnchor.clear();
    }

    const int left = 10;
    const int top = m_bHideToolbar ? 10 : 20 + 60; // room for the button strip
    const int right = width() - 10;
    int bottom = height() - 10;
    const QSize options = m_btnOptions->size();
    bottom -= options.height();
    m_btnOptions->move(left, bottom + 4);
    m_btnAutoScrollText->move(left + options.width() + 2, bottom + 4);
    m_lblTimeLeft->move(left + 2 * (options.width() + 2) + 4, bottom + 4);
    m_rcBrowser = QRect(left, top, right - left, bottom - top);

    if (m_bHideToolbar) {
        // The buttons go first, then the browser grows into their room.
        ApplyToolbarState();
    } else {
        // The browser shrinks first, then the buttons appear above it.
        m_bToolbarAfterPause = true;
    }
    ApplyBrowserRect();
    SaveWindowState();
}

void CHTMLdlg::ApplyBrowserRect()
{
    // The pause lets the window settle before the engine lays the book out again.
    m_browserPause.start(kBrowserPauseMs);
}

void CHTMLdlg::ApplyToolbarState()
{
    if (m_bHideToolbar == m_bAppliedHideToolbar)
        return;
    m_btnOptions->setText(m_bHideToolbar ? QStringLiteral("Show Options") : QStringLiteral("Hide Options"));
    for (const std::unique_ptr<CTBButton>& button : m_buttons)
        button->m_button.setVisible(!m_bHideToolbar);
    ShowSpeedControl(m_bAutoScroll && !m_bHideToolbar);
    m_bAppliedHideToolbar = m_bHideToolbar;
    // With the strip hidden, this button stands in for the auto-scroll picture button.
    m_btnAutoScrollText->setVisible(m_bHideToolbar);
    update();
}

void CHTMLdlg::ShowSpeedControl(bool show)
{
    if (show && !m_bSpeedSized) {
        // Room for the frame drawn around it.
        m_bSpeedSized = true;
        m_sldSpeed->resize(m_sldSpeed->width() - 4, m_sldSpeed->height() - 4);
    }
    m_sldSpeed->setVisible(show);
}

void CHTMLdlg::OnReflowTimer()
{
    KillTimer(TIMER_REFLOW);
    if (!IsLoaded())
        return;
    int height = 0;
    GetScrollPosition(height);
    if (height == m_nScrollHeight) {
        // The engine may not have laid the book out again yet.
        if (--m_nReflowChecksLeft > 0)
            SetTimer(TIMER_REFLOW, kReflowMs);
        return;
    }
    const std::optional<std::int32_t> offset = ReflowedOffset(m_nScrollTop, m_nScrollHeight, height);
    m_nScrollHeight = height;
    if (!offset)
        return;
    // At the proportion first, so that the view does not rest on another part of the book
    // while the page looks for the line.
    ScrollToPosition(*offset);
    if (m_strReflowAnchor.empty())
        return;
    m_strKeptAnchor = std::exchange(m_strReflowAnchor, {});
    m_bKeepingLine = true;
    m_browser->ScrollToAnchor(m_strKeptAnchor, [this](bool found) {
        m_bKeepingLine = false;
        m_bGoingToPlace = false; // this line stands for the opening's, which it replaced
        if (m_bClosing)
            return;
        int height = 0;
        m_nKeptOffset = found ? GetScrollPosition(height) : -1;
        SaveWindowState();
    });
}

void CHTMLdlg::OnAutoScrollTimer()
{
    // Auto-scroll runs only while the reader is in front: another window stops it.
    if (!isActiveWindow())
        m_bAutoScroll = 0;
    if (m_bAutoScroll)
        ScrollDownOnePixel();
    else
        KillTimer(TIMER_AUTOSCROLL);
    if (m_bAutoScroll != m_bAppliedAutoScroll)
        ApplyAutoScrollState();
}

void CHTMLdlg::ApplyAutoScrollState()
{
    ShowSpeedControl(m_bAutoScroll && !m_bHideToolbar);
    m_bAppliedAutoScroll = m_bAutoScroll;
    if (CTBButton* button = FindButton(IDC_AUTOSCROLL)) {
        button->m_button.m_bLatched = m_bAutoScroll != 0;
        button->m_button.update();
    }
    if (!m_bHideToolbar)
        update(SpeedFrame().adjusted(-2, -2, 2, 2));
    m_btnAutoScrollText->setText(m_bAutoScroll ? QStringLiteral("Auto Scroll Off") : QStringLiteral("Auto Scroll On"));
    UpdateScreenAwake();
    if (m_bAutoScroll)
        SetTimer(TIMER_TIME_LEFT, kTimeLeftMs);
    UpdateTimeLeft();
}

void CHTMLdlg::UpdateScreenAwake()
{
    // A book that scrolls by itself is read hands-free: the screen must not blank under it.
    // Only while it really scrolls, so the same conditions that stop the scrolling release it.
    m_screenAwake.Hold(m_bAutoScroll && !m_bClosing && isActiveWindow());
}

QRect CHTMLdlg::SpeedFrame() const
{
    // The speed control's rectangle with one more pixel left, right and below.
    const QRect speed = m_sldSpeed->geometry();
    return QRect(speed.left() - 1, speed.top(), speed.width() + 2, speed.height() + 1);
}

void CHTMLdlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    WindowGradient::Paint(painter, size());
    if (m_bAutoScroll && !m_bHideToolbar) {
        painter.setPen(QPen(GdiDraw::ToQColor(kSpeedFrameColour), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(SpeedFrame().adjusted(0, 0, -1, -1));
    }
}

void CHTMLdlg::changeEvent(QEvent* event)
{
    // The reader's keys work wherever its focus is, the engine's own widgets included, so
    // they are taken before any widget of this window sees them; only while it is in front.
    if (event->type() == QEvent::ActivationChange) {
        // The window manager has framed the window by the time it first activates it.
        PlaceWindow();
        if (isActiveWindow())
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
        UpdateScreenAwake();
    }
    QDialog::changeEvent(event);
}

bool CHTMLdlg::IsInsideBrowser(const QPoint& globalPoint) const
{
    return m_browser->isVisible() && QRect(m_browser->mapToGlobal(QPoint()), m_browser->size()).contains(globalPoint);
}

bool CHTMLdlg::eventFilter(QObject* watched, QEvent* event)
{
    // A disabled window (the book still loading) takes no input.
    if (m_bClosing || !isEnabled() || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return QDialog::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && IsInsideBrowser(mouse->globalPosition().toPoint()))
            return true; // no context menu over the book
        if (mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress && IsLoaded()) {
            m_nScrollTop = GetScrollPosition(m_nScrollHeight);
            m_strReflowAnchor.clear();
        }
        break;
    }
    case QEvent::KeyPress:
        if (HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

bool CHTMLdlg::HandleKey(const QKeyEvent* event)
{
    // Shift and Ctrl make no difference; with Alt the key belongs to the window's menus.
    if (event->modifiers() & Qt::AltModifier)
        return false;
    if (const std::optional<int> digit = DigitKey(*event)) {
        SetScrollSpeedPercent(SpeedPercentForDigit(*digit).value_or(0));
        return true;
    }
    for (const ReaderKey& key : kReaderKeys) {
        if (event->key() == key.key) {
            (this->*key.command)();
            return true;
        }
    }
    return false;
}
