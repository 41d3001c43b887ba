#pragma once
#include <QBasicTimer>
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/core/ColourFunctions.h"
#include "platform/ScreenAwake.h"
#include "reader/BookOpening.h"
#include "reader/ContentsWindow.h"
#include "reader/ReaderWindow.h"

class CColourButton;
class QLabel;
class CExplorer1;
class CTBButton;
class QComboBox;
class QKeyEvent;
class QProgressBar;
class QPushButton;
class QSlider;

// The reader: one book in the book view, the strip of picture buttons above it and the
// options toggle below. It shows the loading page, asks for the book a few seconds later,
// puts the book back where the reader left it and, when it closes, gives back the place,
// the progress and the reading status as the book's new state (which the library stores).
class CHTMLdlg : public CReaderWindow {
    Q_OBJECT
public:
    // Command ids of the controls, as the buttons and the keys reach them.
    enum ControlId : unsigned {
        IDOK = 1,
        IDCANCEL = 2,
        IDC_EXPLORER = 1000,
        IDC_OPTIONS = 1003,
        IDC_AUTOSCROLL_TEXT = 1004,
        IDC_SEARCH = 1005,
        IDC_PRINT = 1006,
        IDC_BOOKMARK = 1007,
        IDC_SET = 1008,
        IDC_GET = 1009,
        IDC_TEXTSIZE = 1011,
        IDC_PROGRESS = 1012,
        IDC_PREVIEW = 1013,
        IDC_LARGER = 1014,
        IDC_SMALLER = 1015,
        IDC_AUTOSCROLL = 1016,
        IDC_TRAY = 1017,
        IDC_SPEED = 1024,
        IDC_CONTENTS = 1025,
        IDC_TIME_LEFT = 1026,
    };

    // The window's timers, by id; the opening's own are CBookOpening's.
    static constexpr int TIMER_LAYOUT = 50;
    static constexpr int TIMER_AUTOSCROLL = 51;
    static constexpr int TIMER_REFLOW = 52;
    static constexpr int TIMER_TIME_LEFT = 53;
    static constexpr int kTimeLeftMs = 1000;

    static constexpr int kLayoutMs = 1;
    static constexpr int kLayoutAfterSizeMs = 200; // one layout for a burst of size changes
    static constexpr int kReflowMs = 50;
    // The engine lays the book out again in its own time: the reflow check looks again this
    // many times before taking the height as unchanged.
    static constexpr int kReflowChecks = 20;
    static constexpr int kBrowserPauseMs = 100;

    // The smallest window, in dialog units: a smaller one shows next to nothing of the book, and
    // a stored rectangle smaller than this is not taken.
    static constexpr int kMinimumWidthDu = 120;
    static constexpr int kMinimumHeightDu = 90;
    // The window's size before a book has a place of its own, in dialog units.
    static constexpr int kDefaultWidthDu = 419;
    static constexpr int kDefaultHeightDu = 269;

    static constexpr COLORREF kButtonBack = 0xD1A463; // RGB(99,164,209)
    static constexpr COLORREF kHiddenButtonFace = 0xB98135; // RGB(53,129,185)

    // The loading page is looked for in booksFolder (ending in "/"), the folder whose files
    // the book may show.
    CHTMLdlg(QWidget* parent, BookToRead book, std::string booksFolder);
    ~CHTMLdlg() override;

    ReadingEnd End() const override { return {m_outcome, m_book.state}; }

    void setVisible(bool visible) override;
    // IDOK from outside (the library's Exit, an update): the "Mark && Exit" path.
    void accept() override;
    // Esc as the dialog's cancel: to the tray, as the Escape key does.
    void reject() override;

    // Keep the window above all others; set by the library before the window shows.
    bool m_bOnTop = false;

    CExplorer1* Browser() const { return m_browser; }
    // The book shows in the view.
    bool IsLoaded() const { return m_opening.IsShown(); }
    bool IsAutoScrolling() const { return m_bAutoScroll != 0; }
    bool IsToolbarHidden() const { return m_bHideToolbar; }
    QRect BrowserRect() const { return m_rcBrowser; }
    // The control with this command id (a picture button, 1003, 1004 or the speed control).
    QWidget* Control(unsigned id) const;

    // The scroll offset of the book, with the content height in height; 0 with a height of 1
    // when there is nothing to read them from (nothing loaded yet, a page without a body).
    int GetScrollPosition(int& height) const;
    void ScrollToPosition(int offset);
    void SetScrollSpeedPercent(int percent);
    void SetTextSize(int level);
    // Moves to this percentage of the book (held within 0..100).
    void GoToPercent(int percent);
    // The contents window while it is open.
    CContentsWindow* ContentsWindow() const { return m_contents; }

    // The book cannot be shown: refused, missing, unreadable, an engine error page, its page's
    // process gone, or not loaded in time. Says "Cannot Load this Book!!!" (naming the helper
    // program that a PDF book needed when it is missing) and closes through the "Mark && Exit"
    // path, once, keeping the place that the book opened with.
    void CannotLoadBook();

    void OnMarkAndExit();
    void OnFinished();
    void OnToggleOptions();
    void OnToggleAutoScroll();
    void OnSearch();
    void OnPrint();
    void OnPreview();
    void OnLarger();
    void OnSmaller();
    void OnTray();
    void OnContents();
    void OnColourScheme();
    void OnGoToPercent();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();
    void OnBookShown();
    void OnTimer(int id);
    void OnLayoutTimer();
    void OnAutoScrollTimer();
    void OnReflowTimer();
    void UpdateTimeLeft();
    void OnVScroll();
    void OnSetButton();
    void OnTextSizeSelected(int index);

    void ApplyBrowserRect();
    void ApplyToolbarState();
    void ApplyAutoScrollState();
    void UpdateScreenAwake();
    void ShowSpeedControl(bool show);
    QRect SpeedFrame() const;
    void ScrollDownOnePixel();
    void SaveWindowState();
    // The view's place (offset, its width, anchor) into the book's state, with the content height.
    void TakePlace(int& height);
    void MarkAndExit(ReadingOutcome outcome);
    void SaveAndClose(ReadingOutcome outcome);
    void PlaceWindow();
    bool HandleKey(const QKeyEvent* event);
    bool IsInsideBrowser(const QPoint& globalPoint) const;
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    CTBButton* FindButton(unsigned id) const;

    std::string m_strBooksFolder;
    CExplorer1* m_browser = nullptr;
    QRect m_rcBrowser;
    int m_nScrollHeight = 0;
    int m_nScrollTop = 0;
    BookToRead m_book; // its state is the one the reader leaves it in
    ReadingOutcome m_outcome = ReadingOutcome::Open;
    QComboBox* m_cmbTextSize = nullptr;
    CColourButton* m_btnBookmark = nullptr;
    QProgressBar* m_progress = nullptr;
    CColourButton* m_btnSet = nullptr;
    CColourButton* m_btnGet = nullptr;
    QPushButton* m_btnOptions = nullptr;
    QPushButton* m_btnAutoScrollText = nullptr;
    CBookOpening m_opening;
    bool m_bHideToolbar = false;
    bool m_bAppliedHideToolbar = true;
    std::vector<std::unique_ptr<CTBButton>> m_buttons;
    std::uint8_t m_bAutoScroll = 0;
    std::uint8_t m_bAppliedAutoScroll = 0;
    QSlider* m_sldSpeed = nullptr;
    bool m_bSpeedSized = false;

    bool m_bInitialised = false; // OnInitDialog has run
    bool m_bLaidOut = false; // the first layout has run
    bool m_bPlacePending = false; // the window is yet to be put at the book's stored rectangle
    bool m_bClosing = false;
    bool m_bToolbarAfterPause = false; // the strip follows the browser once it has shrunk
    int m_nReflowChecksLeft = 0;
    std::string m_strReflowAnchor; // the line a text size change keeps at the top; empty: the proportion
    std::string m_strKeptAnchor; // the line the last change kept, at m_nKeptOffset
    int m_nKeptOffset = -1;
    bool m_bKeepingLine = false; // the view is on its way to that line
    bool m_bGoingToPlace = false; // the view is on its way to the stored place
    QTimer m_browserPause;
    std::array<QBasicTimer, 4> m_timers; // by id - TIMER_LAYOUT
    QLabel* m_lblTimeLeft = nullptr;
    QPointer<CContentsWindow> m_contents;
    CScreenAwake m_screenAwake{QStringLiteral("Scrolling a book by itself")};
};
