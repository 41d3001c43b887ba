/*
 * Helpers for views that show a book as pages: choosing the current search match, scrolling to it,
 * handling keys and printing. They keep no state and work on the matches, scroll bar or printer
 * the caller passes in; printing gets page sizes and pictures through callbacks.
 */
#include "reader/PagedView.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>

namespace PagedViewParts {

namespace {

// Pages are drawn for print at the printer's resolution, but no finer than this: a page at
// 1200 dpi would take half a gigabyte.
constexpr int kMaxPrintDpi = 300;

} // namespace

int NextMatch(const std::vector<Match>& matches, int current, bool newSearch, int pageInView, bool backward)
{
    if (matches.empty())
        return -1;
    // A new search ignores the direction, and relies on the matches being in page order.
    if (newSearch) {
        const auto first = std::find_if(matches.begin(), matches.end(), [pageInView](const Match& m) { return m.page >= pageInView; });
        return first == matches.end() ? 0 : static_cast<int>(first - matches.begin());
    }
    const int count = static_cast<int>(matches.size());
    // Adding count - 1 steps back without a negative remainder: of 5 matches, back from 0 gives 4,
    // and forward from 4 gives 0.
    return (current + (backward ? count - 1 : 1)) % count;
}

void ShowArea(QScrollBar* bar, int viewHeight, const QRectF& area)
{
    const int top = bar->value();
    if (area.top() >= top && area.bottom() <= top + viewHeight)
        return;
    // With a view 600 high, an area at 1500 scrolls to 1300. The bar holds the value within its
    // range near the book's ends.
    bar->setValue(static_cast<int>(area.top()) - viewHeight / 3);
}

bool HandleBookKey(QKeyEvent* event, QScrollBar* bar)
{
    switch (event->key()) {
    case Qt::Key_Space:
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                  : QAbstractSlider::SliderPageStepAdd);
        return true;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return true;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return true;
    default:
        return false;
    }
}

bool PrintPages(QPrinter* printer, int pages, const std::function<QSizeF(int)>& size,
                const std::function<QImage(int, QSize)>& draw)
{
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    int from = printer->fromPage();
    int to = printer->toPage();
    // QPrinter reports 0 for both ends when no range was chosen. Its pages count from 1, those of
    // the callbacks from 0.
    if (from == 0 && to == 0) {
        from = 1;
        to = pages;
    }
    from = std::max(from, 1);
    to = std::min(to, pages);
    const QRect sheet = painter.viewport();
    // At 1200 dpi this is 0.25, so the picture has a quarter of the target's width and height and
    // is stretched when painted.
    const double fineness = std::min(1.0, static_cast<double>(kMaxPrintDpi) / std::max(1, printer->resolution()));
    for (int page = from; page <= to; ++page) {
        // The painter starts on the first sheet, so a new one is asked for only between pages.
        if (page > from && !printer->newPage())
            return false;
        const QSize target = size(page - 1).toSize().scaled(sheet.size(), Qt::KeepAspectRatio);
        const QImage image = draw(page - 1, (QSizeF(target) * fineness).toSize());
        // Centred across the sheet but kept at its top.
        const QRect place(sheet.left() + (sheet.width() - target.width()) / 2, sheet.top(), target.width(), target.height());
        if (!image.isNull())
            painter.drawImage(place, image);
    }
    return painter.end();
}

} // namespace PagedViewParts
