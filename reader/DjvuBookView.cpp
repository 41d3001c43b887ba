/*
 * Shows a DjVu book as one column of pages, drawn by the decoder only when they come into view.
 * Places in the book are offsets that depend on the text size m_dSize but not on the window's
 * width; the scroll bars and m_pageRects count pixels, which are offsets times m_dFit. Relayout
 * derives the pixels from the offsets and has to follow each change of width or text size, with
 * the place read before it and restored by ScrollTo after it. Painting, searching and highlighting
 * all rely on the rectangles it leaves.
 */
#include "reader/DjvuBookView.h"

#include "catalog/ReadingMath.h"
#include "formats/DjvuDocument.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Around the pages and between them, in device-independent pixels at text size 1.
constexpr double kMargin = 6;
constexpr double kSpacing = 8;
const QColor kMatchColour(255, 230, 0, 110);
const QColor kActiveMatchColour(255, 140, 0, 150);
const QColor kBackground(0x80, 0x80, 0x80);

// A page drawn by the decoder, as a picture of its own.
QImage ToImage(const std::vector<unsigned char>& rgb, QSize pixels)
{
    // QImage only wraps the caller's bytes, so copy() is what lets the picture outlive the vector.
    // The line length is given because the rows are packed, while QImage would otherwise expect
    // each to be padded to four bytes.
    return QImage(rgb.data(), pixels.width(), pixels.height(), pixels.width() * 3, QImage::Format_RGB888).copy();
}

double LargestTextSize()
{
    return *std::max_element(std::begin(kTextSizeZoomFactors), std::end(kTextSizeZoomFactors));
}

} // namespace

CDjvuBookView::CDjvuBookView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // As for a PDF: a scroll bar that came and went would change the width the pages fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A move of the bar goes through OnScrolled, which may correct it before anyone is told; a
    // change of range is passed on directly.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CDjvuBookView::OnScrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CDjvuBookView::ScrollMetricsChanged);
}

CDjvuBookView::~CDjvuBookView()
{
    // The scroll bars are destroyed by the base class, after this class's own members; a signal
    // from them by then must not reach a slot here.
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
}

bool CDjvuBookView::Open(const QString& path)
{
    // Closed first, so a failed opening leaves an empty view and not the previous book.
    Close();
    m_document = CDjvuDocument::Open(QFile::encodeName(path).toStdString());
    if (!m_document)
        return false;
    for (int page = 0; page < m_document->PageCount(); ++page)
        m_dWidest = std::max(m_dWidest, PageSizeAtOne(page).width());
    // Below 1, some page could not be drawn even at its own width at the largest text size within
    // the memory limit, so the book is refused here and not at a later zoom.
    if (LargestFit() < 1) {
        Close();
        return false;
    }
    Relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    return true;
}

void CDjvuBookView::Close()
{
    // The document goes first: resetting the ranges below can move a bar and signal, and the
    // handlers then find the view closed. The text size is not reset and holds for the next book.
    m_document.reset();
    m_dWidest = 0;
    m_tops.clear();
    m_pageRects.clear();
    m_drawn.clear();
    // No scroll bar position is negative, so -1 means that no offset is remembered.
    m_nSetPixel = -1;
    m_texts.clear();
    m_strFindText.clear();
    m_matches.clear();
    m_nActiveMatch = -1;
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setRange(0, 0);
}

bool CDjvuBookView::IsOpen() const
{
    return m_document != nullptr;
}

QSizeF CDjvuBookView::PageSizeAtOne(int page) const
{
    const DjvuPageSize& size = m_document->PageSize(page);
    // From the scan's resolution to the screen's: 2550 pixels at 300 dpi are 8.5 inches, which is
    // 816 on a 96 dpi screen.
    const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / size.dpi;
    return QSizeF(size.width * scale, size.height * scale);
}

double CDjvuBookView::LargestFit() const
{
    double largest = 0;
    for (int page = 0; page < m_document->PageCount(); ++page) {
        const QSizeF size = PageSizeAtOne(page);
        largest = std::max(largest, size.width() * size.height());
    }
    const double pixels = LargestTextSize() * devicePixelRatioF();
    // Solves 4 * area * (fit * text size * pixel ratio)² = kMaxPageImageBytes for the fit, at four
    // bytes a pixel. It takes the largest text size and not the current one, so the fit stays the
    // same when the reader zooms.
    return std::sqrt(static_cast<double>(kMaxPageImageBytes) / (4 * largest)) / pixels;
}

double CDjvuBookView::Fit() const
{
    const int width = viewport()->width();
    // A view not laid out yet may have no useful width; the pages then keep their own size, unless
    // the memory limit asks for less.
    if (width <= 2 * kMargin || m_dWidest <= 0)
        return std::min(1.0, LargestFit());
    // The widest page and its margins, each rounded to whole pixels (a pixel and a half more
    // at worst), within the width: one pixel more would bring a horizontal scroll bar.
    return std::min((width - 1.5) / (m_dWidest + 2 * kMargin), LargestFit());
}

void CDjvuBookView::Relayout()
{
    if (!IsOpen())
        return;
    const double fit = Fit();
    const double scale = m_dSize * fit; // pixels of the scrolled area per device-independent pixel
    std::vector<QRect> rects;
    // m_tops holds offsets, one more than there are pages. Two pages 800 high at text size 1 give
    // 6, 814 and 1622; the correction after the loop makes the last one 1620, the whole height
    // with both margins.
    m_tops.assign(1, kMargin * m_dSize);
    int widest = 0;
    for (int page = 0; page < m_document->PageCount(); ++page) {
        const QSizeF size = PageSizeAtOne(page);
        const QSize pixels = (size * scale).toSize();
        // Each top is rounded from the exact running sum, so rounding errors do not add up over a
        // long book.
        rects.emplace_back(QPoint(0, qRound(m_tops.back() * fit)), pixels);
        widest = std::max(widest, pixels.width());
        m_tops.push_back(m_tops.back() + (size.height() + kSpacing) * m_dSize);
    }
    // After the last page comes the bottom margin, not another gap.
    m_tops.back() += (kMargin - kSpacing) * m_dSize;
    // At least the view's width, so that narrow pages are centred in it.
    const int totalWidth = std::max(widest + 2 * qRound(kMargin * scale), viewport()->width());
    for (QRect& rect : rects)
        rect.moveLeft((totalWidth - rect.width()) / 2);
    // The pictures are filed by page number alone, so they have to go when the pages change size.
    // The first page's size shows a change of text size, which leaves the fit as it was.
    if (fit != m_dFit || rects.size() != m_pageRects.size()
        || (!rects.empty() && rects.front().size() != m_pageRects.front().size()))
        m_drawn.clear();
    // Set before the scroll bar ranges: setRange can move a bar, and OnScrolled divides by m_dFit
    // at once.
    m_dFit = fit;
    m_pageRects = std::move(rects);
    const int totalHeight = qRound(m_tops.back() * fit);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, totalHeight - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, totalWidth - viewport()->width()));
    viewport()->update();
}

int CDjvuBookView::ScrollTop() const
{
    if (!IsOpen())
        return 0;
    const int pixel = verticalScrollBar()->value();
    // While the bar stands where ScrollTo put it, the offset asked for is returned exactly. At a
    // fit of 0.5, offset 101 goes to pixel 51, which alone would read back as 102 and make a
    // stored place drift.
    if (pixel == m_nSetPixel)
        return m_nSetOffset;
    return qRound(pixel / m_dFit);
}

int CDjvuBookView::ScrollHeight() const
{
    const QScrollBar* bar = verticalScrollBar();
    // The maximum plus one page step is the full height in pixels, or the view's height when the
    // book is shorter than that.
    return IsOpen() ? qRound((bar->maximum() + bar->pageStep()) / m_dFit) : 0;
}

void CDjvuBookView::ScrollTo(int y)
{
    if (!IsOpen())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int offset = std::clamp(y, 0, qRound(bar->maximum() / m_dFit));
    // Clamped a second time, since rounding the offset back to pixels can pass the end of the bar.
    const int pixel = std::clamp(qRound(offset * m_dFit), bar->minimum(), bar->maximum());
    // Known before the scroll bar tells anyone of its move.
    m_nSetOffset = offset;
    m_nSetPixel = pixel;
    bar->setValue(pixel);
}

void CDjvuBookView::OnScrolled(int pixel)
{
    // Fitted wider than their own size, the pages have pixels that no whole offset names: a
    // place the user scrolled to moves to the nearest one an offset does, so that the stored
    // place shows the book again exactly as it was.
    const int named = qRound(qRound(pixel / m_dFit) * m_dFit);
    // At a fit of 1.5, pixel 100 is nearest to offset 67, which names pixel 101, so the bar moves
    // there. That move calls this slot again, and the inner call emits the signal. Positions set
    // by ScrollTo are left alone, and so is a named pixel past the maximum: the bar would not move
    // and nobody would be told.
    if (IsOpen() && pixel != m_nSetPixel && named != pixel && named <= verticalScrollBar()->maximum()) {
        verticalScrollBar()->setValue(named);
        return;
    }
    Q_EMIT ScrollMetricsChanged();
}

void CDjvuBookView::ScrollBy(int dy)
{
    if (IsOpen())
        ScrollTo(ScrollTop() + dy);
}

void CDjvuBookView::SetZoom(double factor)
{
    if (factor == m_dSize)
        return;
    // Place and height are read while the old layout still stands, since both change with the text
    // size.
    const int top = ScrollTop();
    const int height = ScrollHeight();
    m_dSize = factor;
    // The remembered pair belongs to the old layout; kept, it could answer a listener with an old
    // offset while Relayout moves the bar.
    m_nSetPixel = -1;
    Relayout();
    // Keeps the same share of the book above the view: offset 500 of 2000 becomes 750 of 3000. The
    // product is taken in 64 bits, as it can exceed an int in a long book. With no book open the
    // height is 0 and only the text size is stored.
    if (height > 0)
        ScrollTo(static_cast<int>(static_cast<qint64>(top) * ScrollHeight() / height));
}

void CDjvuBookView::resizeEvent(QResizeEvent* event)
{
    // The pages fit the new width; the offsets do not depend on it, so the place stays.
    const int top = ScrollTop();
    QAbstractScrollArea::resizeEvent(event);
    if (!IsOpen())
        return;
    m_nSetPixel = -1;
    Relayout();
    ScrollTo(top);
}

QRect CDjvuBookView::PageGeometry(int page) const
{
    if (!IsOpen() || page < 0 || page >= m_document->PageCount())
        return {};
    // A page number out of range gets an empty rectangle above, which intersects nothing, so
    // callers need no check of their own.
    return m_pageRects[static_cast<std::size_t>(page)];
}

int CDjvuBookView::PageAt(int y) const
{
    // Finds the last page whose top is at or above y. A y in the gap after a page belongs to that
    // page, and one in the top margin gives -1, which callers raise to 0.
    const auto below = std::upper_bound(m_pageRects.begin(), m_pageRects.end(), y,
                                        [](int top, const QRect& rect) { return top < rect.top(); });
    return static_cast<int>(below - m_pageRects.begin()) - 1;
}

QImage CDjvuBookView::DrawnPage(int page)
{
    const QSize size = m_pageRects[static_cast<std::size_t>(page)].size();
    if (const auto known = m_drawn.constFind(page); known != m_drawn.cend())
        return *known;
    const double ratio = devicePixelRatioF();
    // Drawn in the screen's real pixels and marked with the ratio below: at a ratio of 2, a page
    // of 800 by 1000 is rendered at 1600 by 2000 and still painted at 800 by 1000.
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    std::vector<unsigned char> rgb = m_document->Render(page, pixels.width(), pixels.height(), kMaxPageImageBytes);
    QImage image;
    if (!rgb.empty()) {
        image = ToImage(rgb, pixels);
        image.setDevicePixelRatio(ratio);
    }
    // A failed rendering is stored too, as a null image, so a damaged page is not decoded again at
    // each repaint; it is painted white.
    m_drawn.insert(page, image);
    return image;
}

void CDjvuBookView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kBackground);
    if (!IsOpen())
        return;
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect shown(scrolled, viewport()->size());
    // From here on everything is drawn in the coordinates of m_pageRects.
    painter.translate(-scrolled);
    // Pages in view are drawn now; those within a screen of it are kept, the rest let go.
    const QRect kept = shown.adjusted(0, -shown.height(), 0, shown.height());
    for (int page = std::max(0, PageAt(shown.top())); page < m_document->PageCount(); ++page) {
        const QRect rect = m_pageRects[static_cast<std::size_t>(page)];
        // The pages go downwards, so none after this one can be in view.
        if (rect.top() > shown.bottom())
            break;
        if (!rect.intersects(shown))
            continue;
        const QImage image = DrawnPage(page);
        if (image.isNull())
            painter.fillRect(rect, Qt::white);
        else
            painter.drawImage(rect.topLeft(), image);
    }
    // Runs after the drawing, so memory holds pictures only for the pages near the view, however
    // long the book is.
    for (auto it = m_drawn.begin(); it != m_drawn.end();) {
        if (m_pageRects[static_cast<std::size_t>(it.key())].intersects(kept))
            ++it;
        else
            it = m_drawn.erase(it);
    }
    // The matches come after the pages, as their translucent colours have to lie over the text.
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < m_matches.size(); ++i) {
        const Match& match = m_matches[i];
        if (!PageGeometry(match.page).intersects(shown))
            continue;
        painter.setBrush(static_cast<int>(i) == m_nActiveMatch ? kActiveMatchColour : kMatchColour);
        for (const QRectF& rect : match.rects)
            painter.drawRect(ToView(match.page, rect));
    }
}

void CDjvuBookView::keyPressEvent(QKeyEvent* event)
{
    if (!PagedViewParts::HandleBookKey(event, verticalScrollBar()))
        QAbstractScrollArea::keyPressEvent(event);
}

QRectF CDjvuBookView::ToView(int page, const QRectF& pagePixels) const
{
    const QRect geometry = PageGeometry(page);
    const DjvuPageSize& size = m_document->PageSize(page);
    // Each direction has its own scale, because the page's rectangle was rounded to whole pixels.
    // On a page 2550 wide shown 850 wide, x = 300 lies 100 from the page's left edge.
    const double sx = geometry.width() / static_cast<double>(size.width);
    const double sy = geometry.height() / static_cast<double>(size.height);
    return QRectF(geometry.left() + pagePixels.left() * sx, geometry.top() + pagePixels.top() * sy,
                  pagePixels.width() * sx, pagePixels.height() * sy);
}

CPagedView::FindResult CDjvuBookView::FindText(const QString& text, bool backward, bool matchCase)
{
    if (!IsOpen())
        return {};
    // The same text and case setting again means a step from the active match; a change of either
    // searches the whole book anew.
    const bool newSearch = text != m_strFindText || matchCase != m_bFindMatchCase;
    if (newSearch)
        SearchAll(text, matchCase);
    // A new search starts at the page in view, as in a PDF.
    const int page = std::max(0, PageAt(verticalScrollBar()->value() + viewport()->height() * 2 / 5));
    m_nActiveMatch = PagedViewParts::NextMatch(m_matches, m_nActiveMatch, newSearch, page, backward);
    viewport()->update();
    if (m_nActiveMatch < 0)
        return {};
    const Match& match = m_matches[static_cast<std::size_t>(m_nActiveMatch)];
    QRectF area;
    for (const QRectF& rect : match.rects)
        area |= ToView(match.page, rect);
    PagedViewParts::ShowArea(verticalScrollBar(), viewport()->height(), area);
    // The match's number counted from 1, and how many there are; an empty result means that
    // nothing was found.
    return {m_nActiveMatch + 1, static_cast<int>(m_matches.size())};
}

void CDjvuBookView::SearchAll(const QString& text, bool matchCase)
{
    m_strFindText = text;
    m_bFindMatchCase = matchCase;
    m_matches.clear();
    m_nActiveMatch = -1;
    // An empty text has to stop here: the search below advances by the text's length and would
    // never end.
    if (text.isEmpty())
        return;
    const int pages = m_document->PageCount();
    // The words are read from the document at the first search and kept until Close, so later
    // searches only scan the strings.
    if (static_cast<int>(m_texts.size()) != pages) {
        m_texts.assign(static_cast<std::size_t>(pages), PageText());
        for (int page = 0; page < pages; ++page) {
            PageText& pageText = m_texts[static_cast<std::size_t>(page)];
            for (const DjvuWord& word : m_document->Words(page)) {
                if (!pageText.text.isEmpty())
                    pageText.text += QLatin1Char(' ');
                // Taken after the space is added, so it is the word's own first character; starts
                // and boxes keep one entry for each word, in the same order. The single spaces let
                // a phrase match across words.
                pageText.starts.push_back(static_cast<int>(pageText.text.size()));
                pageText.text += QString::fromStdString(word.text);
                pageText.boxes.emplace_back(QPointF(word.left, word.top), QPointF(word.right, word.bottom));
            }
        }
    }
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int page = 0; page < pages; ++page) {
        const PageText& pageText = m_texts[static_cast<std::size_t>(page)];
        // The search goes on after each match, so matches do not overlap: "aa" is found twice in
        // "aaaa".
        for (qsizetype at = pageText.text.indexOf(text, 0, sensitivity); at >= 0;
             at = pageText.text.indexOf(text, at + text.size(), sensitivity)) {
            // The words the match touches.
            Match match{page, {}};
            for (std::size_t word = 0; word < pageText.starts.size(); ++word) {
                const qsizetype start = pageText.starts[word];
                // A word ends before the space that precedes the next one. In "red fox" the words
                // are 0 to 3 and 4 to 7; a match of "d f" covers 2 to 5 and so takes both boxes.
                const qsizetype end = word + 1 < pageText.starts.size() ? pageText.starts[word + 1] - 1 : pageText.text.size();
                if (start < at + text.size() && end > at)
                    match.rects.append(pageText.boxes[word]);
            }
            m_matches.push_back(std::move(match));
        }
    }
}

bool CDjvuBookView::Print(QPrinter* printer)
{
    if (!IsOpen())
        return false;
    // The pages are rendered afresh at the size the printer asks for, not taken from m_drawn,
    // whose pictures have the screen's resolution. A page that cannot be rendered is handed over
    // as a null image.
    return PagedViewParts::PrintPages(
        printer, m_document->PageCount(),
        [this](int page) { return QSizeF(m_document->PageSize(page).width, m_document->PageSize(page).height); },
        [this](int page, QSize pixels) {
            std::vector<unsigned char> rgb = m_document->Render(page, pixels.width(), pixels.height(), kMaxPageImageBytes);
            return rgb.empty() ? QImage() : ToImage(rgb, pixels);
        });
}
