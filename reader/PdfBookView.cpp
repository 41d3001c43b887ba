#include "reader/PdfBookView.h"

#include "catalog/ReadingMath.h"
#include "reader/PdfLoad.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

const QColor kMatchColour(255, 230, 0, 110);
const QColor kActiveMatchColour(255, 140, 0, 150);

// A link found under a point has its area; Qt PDF takes one to an address for invalid.
bool IsLink(const QPdfLink& link)
{
    return !link.rectangles().isEmpty();
}

// The view's pixels per point of a page at zoom 1.
double PixelsPerPoint()
{
    return QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
}

// x on the line through the marks `from`, taken to the same place between the marks `to`.
double Interpolate(const std::vector<int>& from, const std::vector<int>& to, double x)
{
    const std::size_t next = static_cast<std::size_t>(std::upper_bound(from.begin() + 1, from.end() - 1, x) - from.begin());
    const double span = from[next] - from[next - 1];
    const double along = span > 0 ? (x - from[next - 1]) / span : 0;
    return to[next - 1] + along * (to[next] - to[next - 1]);
}

} // namespace

CPdfBookView::CPdfBookView(QWidget* parent)
    : QPdfView(parent)
    , m_document(new QPdfDocument(this))
{
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::Custom);
    setFocusPolicy(Qt::StrongFocus);
    // The fit follows the view's width: a scroll bar that came and went with the pages'
    // height would change the width it fits to, and so the height, back and forth.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true); // the pointer shows where a link is
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CPdfBookView::ScrollMetricsChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CPdfBookView::ScrollMetricsChanged);
}

CPdfBookView::~CPdfBookView()
{
    // The page renderer of the view works in threads of its own on the document. Letting go
    // of it resets the scroll bar, which nobody hears of any more.
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    setDocument(nullptr);
    delete m_linkModel; // before the document it reads
    delete m_linkEngine;
}

namespace {

std::pair<qint64, qint64> FileStamp(const QString& path)
{
    const QFileInfo file(path);
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

} // namespace

bool CPdfBookView::Prepare(const QString& path)
{
    Close();
    if (!LoadPdfBook(*m_document, path))
        return false;
    // Each size is a look into the file: tens of microseconds a page.
    for (int i = 0; i < m_document->pageCount(); ++i) {
        const QSizeF points = m_document->pagePointSize(i);
        m_pagePoints.push_back(points);
        m_dWidestPage = std::max(m_dWidestPage, points.width());
        m_dLargestPage = std::max(m_dLargestPage, points.width() * points.height());
    }
    m_strPrepared = path;
    m_preparedStamp = FileStamp(path);
    return true;
}

bool CPdfBookView::Open(const QString& path)
{
    const bool prepared = !IsOpen() && !m_strPrepared.isEmpty() && path == m_strPrepared && FileStamp(path) == m_preparedStamp;
    if (!prepared && !Prepare(path))
        return false;
    m_strPrepared.clear();
    if (LargestFit() < 1) {
        Close();
        return false;
    }
    // Zoomed before the pages are laid out, so that they are laid out once.
    ApplyZoom();
    setDocument(m_document);
    verticalScrollBar()->setValue(0);
    return true;
}

double CPdfBookView::LargestFit() const
{
    const double largestZoom = *std::max_element(std::begin(kTextSizeZoomFactors), std::end(kTextSizeZoomFactors));
    const double pixelsPerPoint = PixelsPerPoint() * largestZoom * devicePixelRatioF();
    return std::sqrt(static_cast<double>(kMaxPageImageBytes) / (4 * m_dLargestPage)) / pixelsPerPoint;
}

double CPdfBookView::Fit() const
{
    const QMargins margins = documentMargins();
    const int area = viewport()->width() - margins.left() - margins.right();
    const double widest = m_dWidestPage * PixelsPerPoint();
    if (area < 1 || widest <= 0)
        return std::min(1.0, LargestFit());
    // A hair short of the width: the view rounds a page's size to whole pixels, and one
    // pixel more would bring a horizontal scroll bar.
    return std::min((area - 0.25) / widest, LargestFit());
}

void CPdfBookView::ApplyZoom()
{
    setZoomFactor(m_dSize * (m_pagePoints.empty() ? 1 : Fit()));
}

void CPdfBookView::Close()
{
    setDocument(nullptr);
    delete m_linkModel;
    m_linkModel = nullptr;
    m_links.clear();
    m_document->close();
    m_pageTexts.clear();
    m_pagePoints.clear();
    m_dWidestPage = 0;
    m_dLargestPage = 0;
    m_pageRects.clear();
    m_nSetPixel = -1;
    m_strFindText.clear();
    m_matches.clear();
    m_nActiveMatch = -1;
    m_strPrepared.clear();
}

bool CPdfBookView::IsOpen() const
{
    return document() != nullptr;
}

int CPdfBookView::ScrollTop() const
{
    if (!IsOpen())
        return 0;
    const int pixel = verticalScrollBar()->value();
    // Where ScrollTo left the view, the offset it was given: a step of one offset may move
    // the fitted pages by less than a pixel, or by more.
    if (pixel == m_nSetPixel && zoomFactor() == m_dSetZoom)
        return m_nSetOffset;
    return qRound(ToOffset(pixel));
}

int CPdfBookView::ScrollHeight() const
{
    const QScrollBar* bar = verticalScrollBar();
    return IsOpen() ? qRound(ToOffset(bar->maximum() + bar->pageStep())) : 0;
}

int CPdfBookView::MaxScrollTop() const
{
    return IsOpen() ? qRound(ToOffset(verticalScrollBar()->maximum())) : 0;
}

void CPdfBookView::ScrollTo(int y)
{
    if (!IsOpen())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int offset = std::clamp(y, 0, qRound(ToOffset(bar->maximum())));
    const int pixel = std::clamp(qRound(ToPixel(offset)), bar->minimum(), bar->maximum());
    // Known before the scroll bar tells anyone of its move.
    m_nSetOffset = offset;
    m_nSetPixel = pixel;
    m_dSetZoom = zoomFactor();
    bar->setValue(pixel);
}

void CPdfBookView::ScrollBy(int dy)
{
    if (IsOpen())
        ScrollTo(ScrollTop() + dy);
}

void CPdfBookView::SetZoom(double factor)
{
    if (factor == m_dSize)
        return;
    // The same place on the same page: the pages grow, the room between them does not.
    const PageAnchor place = PlaceOf(ScrollTop());
    m_dSize = factor;
    ApplyZoom();
    if (IsOpen())
        ScrollTo(OffsetOf(place));
}

void CPdfBookView::resizeEvent(QResizeEvent* event)
{
    // The pages fit the new width; the offsets do not depend on it, so the place stays.
    const int top = ScrollTop();
    const double zoom = zoomFactor();
    QPdfView::resizeEvent(event);
    if (!IsOpen())
        return;
    ApplyZoom();
    if (zoomFactor() != zoom)
        ScrollTo(top);
}

QRect CPdfBookView::PageGeometry(int page) const
{
    if (!IsOpen() || page < 0 || page >= m_document->pageCount())
        return {};
    UpdateLayout();
    return m_pageRects[static_cast<std::size_t>(page)];
}

PageAnchor CPdfBookView::PlaceOf(int offset) const
{
    const int pages = static_cast<int>(m_pagePoints.size());
    if (!IsOpen() || pages == 0)
        return {};
    UpdateLayout();
    // m_offsetMarks: the top of the pages, each page's top, the end.
    const auto tops = m_offsetMarks.begin() + 1;
    const int page = std::clamp(static_cast<int>(std::upper_bound(tops, tops + pages, offset) - tops) - 1, 0, pages - 1);
    const int top = m_offsetMarks[static_cast<std::size_t>(page) + 1];
    const int next = m_offsetMarks[static_cast<std::size_t>(page) + 2];
    const double into = next > top ? double(offset - top) / (next - top) : 0;
    return {page, std::clamp(static_cast<int>(std::lround(into * kPageParts)), 0, kPageParts)};
}

int CPdfBookView::OffsetOf(const PageAnchor& place) const
{
    if (!IsOpen() || place.page < 0 || place.page >= static_cast<int>(m_pagePoints.size()))
        return -1;
    UpdateLayout();
    const int top = m_offsetMarks[static_cast<std::size_t>(place.page) + 1];
    const int next = m_offsetMarks[static_cast<std::size_t>(place.page) + 2];
    return top + static_cast<int>(std::lround(double(next - top) * place.part / kPageParts));
}

void CPdfBookView::UpdateLayout() const
{
    const int width = viewport()->width();
    if (m_pageRects.size() == m_pagePoints.size() && m_dLayoutZoom == zoomFactor()
        && m_dLayoutSize == m_dSize && m_nLayoutWidth == width)
        return;
    // The view's own layout: every page at its size in points times the screen's pixels per
    // point and the zoom, rounded, one below the other with the view's spacing and margins.
    // The offsets are that layout at the text size alone.
    const QMargins margins = documentMargins();
    const auto stack = [&](double zoom, std::vector<int>& marks, std::vector<QRect>* rects) {
        marks.assign(1, 0);
        int top = margins.top();
        for (const QSizeF& points : m_pagePoints) {
            // Multiplied in the view's order, so that a size of half a pixel rounds as there.
            const QSize size = (points * PixelsPerPoint() * zoom).toSize();
            if (rects)
                rects->emplace_back(QPoint(0, top), size);
            marks.push_back(top);
            top += size.height() + pageSpacing();
        }
        marks.push_back(top + margins.bottom());
    };
    m_pageRects.clear();
    stack(zoomFactor(), m_pixelMarks, &m_pageRects);
    stack(m_dSize, m_offsetMarks, nullptr);
    // Centred across the view, or across the widest page where that is wider.
    int widest = 0;
    for (const QRect& rect : m_pageRects)
        widest = std::max(widest, rect.width());
    const int totalWidth = std::max(widest + margins.left() + margins.right(), width);
    for (QRect& rect : m_pageRects)
        rect.moveLeft((totalWidth - rect.width()) / 2);
    m_dLayoutZoom = zoomFactor();
    m_dLayoutSize = m_dSize;
    m_nLayoutWidth = width;
}

int CPdfBookView::PageAt(int y) const
{
    UpdateLayout();
    const auto below = std::upper_bound(m_pageRects.begin(), m_pageRects.end(), y,
                                        [](int top, const QRect& rect) { return top < rect.top(); });
    return static_cast<int>(below - m_pageRects.begin()) - 1;
}

double CPdfBookView::ToOffset(double pixel) const
{
    UpdateLayout();
    return Interpolate(m_pixelMarks, m_offsetMarks, pixel);
}

double CPdfBookView::ToPixel(double offset) const
{
    UpdateLayout();
    return Interpolate(m_offsetMarks, m_pixelMarks, offset);
}

QRectF CPdfBookView::ToView(int page, const QRectF& points) const
{
    const QRect geometry = PageGeometry(page);
    const QSizeF pagePoints = m_pagePoints[static_cast<std::size_t>(page)];
    if (pagePoints.isEmpty())
        return {};
    const double sx = geometry.width() / pagePoints.width();
    const double sy = geometry.height() / pagePoints.height();
    return QRectF(geometry.left() + points.left() * sx, geometry.top() + points.top() * sy, points.width() * sx,
                  points.height() * sy);
}

void CPdfBookView::keyPressEvent(QKeyEvent* event)
{
    // The scroll area pages with Page Up and Page Down and steps with the arrows.
    if (!PagedViewParts::HandleBookKey(event, verticalScrollBar()))
        QPdfView::keyPressEvent(event);
}

void CPdfBookView::paintEvent(QPaintEvent* event)
{
    QPdfView::paintEvent(event);
    if (m_scheme != ColourScheme::Day) {
        QPainter scheme(viewport());
        PaintScheme(scheme, event->rect());
    }
    if (m_matches.empty())
        return;
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    painter.setPen(Qt::NoPen);
    const QRect shown(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                      viewport()->height());
    for (std::size_t i = 0; i < m_matches.size(); ++i) {
        const Match& match = m_matches[i];
        if (!PageGeometry(match.page).intersects(shown))
            continue;
        painter.setBrush(static_cast<int>(i) == m_nActiveMatch ? kActiveMatchColour : kMatchColour);
        for (const QRectF& rect : match.rects)
            painter.drawRect(ToView(match.page, rect));
    }
}

CPdfBookView::FindResult CPdfBookView::FindText(const QString& text, bool backward, bool matchCase)
{
    if (!IsOpen())
        return {};
    const bool newSearch = text != m_strFindText || matchCase != m_bFindMatchCase;
    if (newSearch)
        SearchAll(text, matchCase);
    // A new search starts at the page in view: the one a line two fifths down the view
    // crosses, as QPdfView counts its current page (which it does not count again when only
    // the zoom changes, as with a new fit).
    const int page = std::max(0, PageAt(verticalScrollBar()->value() + viewport()->height() * 2 / 5));
    m_nActiveMatch = PagedViewParts::NextMatch(m_matches, m_nActiveMatch, newSearch, page, backward);
    viewport()->update();
    if (m_nActiveMatch < 0)
        return {};
    ShowMatch(m_matches[static_cast<std::size_t>(m_nActiveMatch)]);
    return {m_nActiveMatch + 1, static_cast<int>(m_matches.size())};
}

void CPdfBookView::SearchAll(const QString& text, bool matchCase)
{
    m_strFindText = text;
    m_bFindMatchCase = matchCase;
    m_matches.clear();
    m_nActiveMatch = -1;
    if (text.isEmpty())
        return;
    const int pages = m_document->pageCount();
    if (m_pageTexts.size() != pages) {
        m_pageTexts.clear();
        for (int page = 0; page < pages; ++page)
            m_pageTexts.append(m_document->getAllText(page).text());
    }
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int page = 0; page < pages; ++page) {
        const QString& pageText = m_pageTexts[page];
        for (qsizetype at = pageText.indexOf(text, 0, sensitivity); at >= 0;
             at = pageText.indexOf(text, at + text.size(), sensitivity)) {
            Match match{page, {}};
            for (const QPolygonF& part : m_document->getSelectionAtIndex(page, static_cast<int>(at), static_cast<int>(text.size())).bounds())
                match.rects.append(part.boundingRect());
            m_matches.push_back(std::move(match));
        }
    }
}

void CPdfBookView::ShowMatch(const Match& match)
{
    QRectF area;
    for (const QRectF& rect : match.rects)
        area |= ToView(match.page, rect);
    if (area.isEmpty())
        area = PageGeometry(match.page);
    PagedViewParts::ShowArea(verticalScrollBar(), viewport()->height(), area);
}

bool CPdfBookView::Print(QPrinter* printer)
{
    if (!IsOpen())
        return false;
    return PagedViewParts::PrintPages(
        printer, m_document->pageCount(), [this](int page) { return m_document->pagePointSize(page); },
        [this](int page, QSize pixels) { return m_document->render(page, pixels); });
}

QList<QPdfLink> CPdfBookView::LinksOnPage(int page)
{
    if (!IsOpen() || page < 0 || page >= m_document->pageCount())
        return {};
    if (const auto known = m_links.constFind(page); known != m_links.cend())
        return *known;
    QList<QPdfLink>& links = m_links[page];
    if (!m_linkModel && !m_bNoLinkModel) {
        if (!m_linkEngine)
            m_linkEngine = new QQmlEngine;
        QQmlComponent component(m_linkEngine);
        component.setData("import QtQuick.Pdf\nPdfLinkModel {}\n", QUrl());
        m_linkModel = qobject_cast<QAbstractItemModel*>(component.create());
        if (m_linkModel && !QMetaObject::invokeMethod(m_linkModel, "setDocument", Q_ARG(QPdfDocument*, m_document))) {
            delete m_linkModel;
            m_linkModel = nullptr;
        }
        m_bNoLinkModel = !m_linkModel;
    }
    // Without the model there are no links to follow: the book reads as before.
    if (!m_linkModel)
        return links;
    m_linkModel->setProperty("page", page);
    const int role = m_linkModel->roleNames().key("link", -1);
    for (int row = 0; row < m_linkModel->rowCount(); ++row)
        links.append(m_linkModel->data(m_linkModel->index(row, 0), role).value<QPdfLink>());
    return links;
}

QPdfLink CPdfBookView::LinkAt(const QPoint& position)
{
    if (!IsOpen())
        return {};
    const QPoint point = position + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int page = PageAt(point.y());
    if (page < 0 || !m_pageRects[static_cast<std::size_t>(page)].contains(point))
        return {};
    for (const QPdfLink& link : LinksOnPage(page)) {
        for (const QRectF& rect : link.rectangles()) {
            if (ToView(page, rect).contains(point))
                return link;
        }
    }
    return {};
}

void CPdfBookView::SetColourScheme(ColourScheme scheme)
{
    m_scheme = scheme;
    viewport()->update();
}

void CPdfBookView::PaintScheme(QPainter& painter, const QRect& area) const
{
    // Each channel c of what the view drew becomes from + c * (to - from) / 255: black and
    // white go to the scheme's text and page colours, the greys between them in proportion.
    // Night first turns the pages' lightness round, so white paper goes to the dark page.
    const SchemeColours colours = ColoursOf(m_scheme);
    const bool night = m_scheme == ColourScheme::Night;
    const COLORREF from = night ? colours.page : colours.text;
    const COLORREF to = night ? colours.text : colours.page;
    if (night) {
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(area, Qt::white);
    }
    const auto span = [](std::uint8_t a, std::uint8_t b) { return std::abs(int(b) - int(a)); };
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(area, QColor(span(GetRValue(from), GetRValue(to)), span(GetGValue(from), GetGValue(to)),
                                  span(GetBValue(from), GetBValue(to))));
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillRect(area, QColor(GetRValue(from), GetGValue(from), GetBValue(from)));
}

std::vector<CPdfBookView::OutlineEntry> CPdfBookView::Outline() const
{
    std::vector<OutlineEntry> entries;
    if (!IsOpen())
        return entries;
    QPdfBookmarkModel model;
    model.setDocument(m_document);
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            const int page = model.data(index, int(QPdfBookmarkModel::Role::Page)).toInt();
            if (page >= 0 && page < m_document->pageCount()) {
                const QPointF location = model.data(index, int(QPdfBookmarkModel::Role::Location)).toPointF();
                const QRectF place = ToView(page, QRectF(location, QSizeF(1, 1)));
                entries.push_back({model.data(index, int(QPdfBookmarkModel::Role::Title)).toString().simplified(),
                                   model.data(index, int(QPdfBookmarkModel::Role::Level)).toInt(),
                                   qRound(ToOffset(place.top()))});
            }
            walk(index);
        }
    };
    walk(QModelIndex());
    return entries;
}

void CPdfBookView::FollowLink(const QPdfLink& link)
{
    if (link.page() < 0) {
        Q_EMIT LinkClicked(link.url());
        return;
    }
    const QRect page = PageGeometry(link.page());
    const QRectF place = ToView(link.page(), QRectF(link.location(), QSizeF(1, 1)));
    verticalScrollBar()->setValue(page.isEmpty() ? 0 : static_cast<int>(place.top()));
}

void CPdfBookView::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->setCursor(IsLink(LinkAt(event->position().toPoint())) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPdfView::mouseMoveEvent(event);
}

void CPdfBookView::mousePressEvent(QMouseEvent* event)
{
    m_pressedLink = event->button() == Qt::LeftButton ? LinkAt(event->position().toPoint()) : QPdfLink();
    QPdfView::mousePressEvent(event);
}

void CPdfBookView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click: pressed and let go on the same link.
    if (event->button() == Qt::LeftButton && IsLink(m_pressedLink)) {
        const QPdfLink released = LinkAt(event->position().toPoint());
        const QPdfLink pressed = std::exchange(m_pressedLink, QPdfLink());
        if (IsLink(released) && released.page() == pressed.page() && released.url() == pressed.url()
            && released.rectangles() == pressed.rectangles())
            FollowLink(released);
    }
    QPdfView::mouseReleaseEvent(event);
}
