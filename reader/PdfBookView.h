#pragma once
#include <QHash>
#include <QList>
#include <QPdfLink>
#include <QPdfView>
#include <QRectF>
#include <QStringList>

#include "reader/PagedView.h"

#include <vector>

#include "controls/core/ColourScheme.h"
#include "catalog/ContentAnchor.h"

class QAbstractItemModel;
class QPdfDocument;
class QPainter;
class QPrinter;
class QQmlEngine;

// A PDF book, all its pages one below the other, scrolled as one long page. At the middle
// text size the widest page fills the view's width, as PDF readers open a book; the other
// sizes zoom from there by the text sizes' factors, and a new width fits the pages again.
// Offsets and heights are those of the pages at the text size alone, without the fit
// (device-independent pixels of a page shown at its own size): a stored place and its
// percentage keep meaning the same part of the book at every width of the window. The
// reader keeps a PDF's place as it keeps an HTML book's.
// It also finds text, with every match marked, prints the pages and follows links: a click
// on a link to a place in the book goes there, one on a link out of it is reported.
class CPdfBookView : public QPdfView, public CPagedView {
    Q_OBJECT
public:
    // The view draws each page whole, at its size on the screen: a book whose page would take
    // more than this at the largest text size is refused rather than taking the program's
    // memory (a PDF's page may be 200 inches square: 3 GB at 96 dpi), and the fit to a wide
    // window stops short of it.
    static constexpr qint64 kMaxPageImageBytes = qint64(256) << 20;

    explicit CPdfBookView(QWidget* parent = nullptr);
    ~CPdfBookView() override;

    // Opens a PDF file at the top; false, with nothing open, when it cannot be shown: no book
    // by LoadPdfBook (PdfLoad.h), or with pages too large to draw. The load runs on the calling
    // thread: a file that CPdfProbe has not let through may hold it for ever.
    bool Open(const QString& path) override;
    // Reads the file and its pages' sizes for an Open to come, showing nothing: a book that
    // CPdfProbe has let through is read while the loading page shows, and the same file,
    // unchanged, then opens without being read again. False when it is no book to show.
    bool Prepare(const QString& path);
    void Close() override;
    bool IsOpen() const override;
    QWidget* Widget() override { return this; }

    int ScrollTop() const override;
    int ScrollHeight() const override;
    int MaxScrollTop() const;
    // The end of the pages stops both. An offset set here reads back as set, even where the
    // view can stand only on a whole pixel of the fitted pages.
    void ScrollTo(int y) override;
    void ScrollBy(int dy) override;
    // The text size's factor (kTextSizeZoomFactors); a new one keeps the same place of the
    // same page at the top.
    void SetZoom(double factor) override;

    FindResult FindText(const QString& text, bool backward, bool matchCase) override;
    bool Print(QPrinter* printer) override;

    // Where a page lies in the scrolled area, in pixels, as the view lays it out (the fit
    // included): the scroll bars' units.
    QRect PageGeometry(int page) const;

    // The outline the file gives its pages, in order, each entry's place as an offset.
    struct OutlineEntry {
        QString title;
        int depth = 0;
        int offset = 0;
    };
    std::vector<OutlineEntry> Outline() const;

    // Day shows the pages as they are; Night inverts their lightness into the scheme's page
    // and text colours, Sepia tints them between those two.
    void SetColourScheme(ColourScheme scheme);
    // The page an offset lies on and how far down that page, which holds at every text size
    // and width; and back, -1 for a page the book does not have.
    PageAnchor PlaceOf(int offset) const;
    int OffsetOf(const PageAnchor& place) const;

    // The links of a page, read from the file when first asked for.
    QList<QPdfLink> LinksOnPage(int page);

Q_SIGNALS:
    // The offset or the height changed.
    void ScrollMetricsChanged();
    // The user clicked a link that leaves the book.
    void LinkClicked(const QUrl& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The largest fit at which every page, drawn whole at the largest text size, stays within
    // kMaxPageImageBytes.
    double LargestFit() const;
    // The factor that brings the widest page to the view's width, within LargestFit.
    double Fit() const;
    // Zooms the view to the text size times the fit.
    void ApplyZoom();
    // Lays the pages out again when the zoom, the text size or the width has changed.
    void UpdateLayout() const;
    // The last page whose top lies at or above y in the scrolled area; -1 above the first.
    int PageAt(int y) const;
    // A place in the scrolled area as an offset, and back.
    double ToOffset(double pixel) const;
    double ToPixel(double offset) const;
    using Match = PagedViewParts::Match; // in points on the page
    void SearchAll(const QString& text, bool matchCase);
    void ShowMatch(const Match& match);
    QRectF ToView(int page, const QRectF& points) const;
    // The link under a point of the viewport; one without an area where there is none.
    QPdfLink LinkAt(const QPoint& position);
    void FollowLink(const QPdfLink& link);
    void PaintScheme(QPainter& painter, const QRect& area) const;

    QPdfDocument* m_document;
    QStringList m_pageTexts; // each page's text, read at the first search
    double m_dSize = 1; // the text size's factor
    std::vector<QSizeF> m_pagePoints; // each page's size in points, read once at open
    double m_dWidestPage = 0; // in points
    double m_dLargestPage = 0; // in square points
    // The file read by Prepare and not yet opened, with its size and time then.
    QString m_strPrepared;
    std::pair<qint64, qint64> m_preparedStamp;
    mutable std::vector<QRect> m_pageRects; // where the pages lie, at this zoom and width
    // The top of the pages, each page's top and the end of the pages, in the scrolled area
    // and as offsets: the offsets follow the pages, whatever the view's spacing and rounding.
    mutable std::vector<int> m_pixelMarks;
    mutable std::vector<int> m_offsetMarks;
    mutable double m_dLayoutZoom = 0;
    mutable double m_dLayoutSize = 0;
    mutable int m_nLayoutWidth = 0;
    // The offset ScrollTo last set, the pixel it put the view on and the zoom it did so at.
    int m_nSetOffset = 0;
    int m_nSetPixel = -1;
    double m_dSetZoom = 0;
    QString m_strFindText;
    bool m_bFindMatchCase = false;
    std::vector<Match> m_matches;
    int m_nActiveMatch = -1;

    // Qt PDF 6.4 reads a page's links in a model that it offers to QML alone: one is made
    // the first time links are asked for, over the document this view shows.
    QQmlEngine* m_linkEngine = nullptr;
    QAbstractItemModel* m_linkModel = nullptr; // for the document open now
    bool m_bNoLinkModel = false; // the QML module is missing
    QHash<int, QList<QPdfLink>> m_links;
    QPdfLink m_pressedLink;
    ColourScheme m_scheme = ColourScheme::Day;
};
