#pragma once
// What the book view asks of a view that shows a book as pages one below the other in place
// of the web engine (a PDF, a DjVu scan). Offsets and heights are device-independent pixels
// of the pages at the text size alone, whatever width the view fits them to: a stored place
// and its percentage keep meaning the same part of the book at every width of the window.

#include <QList>
#include <QRectF>

#include <functional>
#include <vector>

class QImage;
class QKeyEvent;
class QPrinter;
class QScrollBar;
class QSize;
class QSizeF;
class QString;
class QWidget;

class CPagedView {
public:
    virtual ~CPagedView() = default;

    // The view itself, to show, hide and lay out.
    virtual QWidget* Widget() = 0;

    // Opens the book at the top; false, with nothing open, when it cannot be shown.
    virtual bool Open(const QString& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual int ScrollTop() const = 0;
    virtual int ScrollHeight() const = 0;
    // The end of the pages stops both. An offset set here reads back as set.
    virtual void ScrollTo(int y) = 0;
    virtual void ScrollBy(int dy) = 0;
    // The text size's factor (kTextSizeZoomFactors); a new one keeps the same proportion of
    // the book at the top.
    virtual void SetZoom(double factor) = 0;

    // The find box's search: marks every match of text, makes the next one (or the previous
    // one) after the current match the current match and brings it into view. An empty text
    // takes the marks away. Answers the current match, counted from 1, and the number of
    // matches; 0 and 0 when there is none.
    struct FindResult {
        int active = 0;
        int count = 0;
    };
    virtual FindResult FindText(const QString& text, bool backward, bool matchCase) = 0;

    // Prints the printer's page range (all pages when it has none), one book page to a sheet.
    virtual bool Print(QPrinter* printer) = 0;
};

// What the views of pages share.
namespace PagedViewParts {

// A match of the find box: its page and where it lies on the page, in the page's own units.
struct Match {
    int page;
    QList<QRectF> rects;
};

// The match that becomes current: for a new search the first on or after the page in view
// (the first of all when none is), else the next one, or the previous one, round the book.
// -1 when there is none.
int NextMatch(const std::vector<Match>& matches, int current, bool newSearch, int pageInView, bool backward);

// Brings an area of the scrolled pages into view: one already in view stays where it is;
// another comes a third of the way down.
void ShowArea(QScrollBar* bar, int viewHeight, const QRectF& area);

// A book also pages with the space bar (Shift for back) and goes to its ends with Home and
// End; false for any other key.
bool HandleBookKey(QKeyEvent* event, QScrollBar* bar);

// Prints the printer's page range (all pages when it has none), one page to a sheet, fitted
// to it; each page is drawn at the printer's resolution, no finer than 300 dpi. size gives a
// page's size in any unit; draw gives the page drawn at the pixels asked (a null picture
// when it cannot be drawn, which leaves the sheet blank).
bool PrintPages(QPrinter* printer, int pages, const std::function<QSizeF(int)>& size,
                const std::function<QImage(int, QSize)>& draw);

} // namespace PagedViewParts
