#pragma once
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <vector>

#include "reader/PagedView.h"

class CDjvuDocument;

// A DjVu book, all its pages one below the other like a PDF's, each drawn when it first comes
// into view and let go of once it is well out of it. At the middle text size the widest page
// fills the view's width; the other sizes zoom from there, and a new width fits the pages
// again. Find searches the text layer of the pages that have one.
class CDjvuBookView : public QAbstractScrollArea, public CPagedView {
    Q_OBJECT
public:
    // As for a PDF: a book whose page would take more than this to draw at the largest text
    // size is refused, and the fit to a wide window stops short of it.
    static constexpr qint64 kMaxPageImageBytes = qint64(256) << 20;

    explicit CDjvuBookView(QWidget* parent = nullptr);
    ~CDjvuBookView() override;

    QWidget* Widget() override { return this; }
    // False for a file CDjvuDocument refuses, or with pages too large to draw.
    bool Open(const QString& path) override;
    void Close() override;
    bool IsOpen() const override;

    int ScrollTop() const override;
    int ScrollHeight() const override;
    void ScrollTo(int y) override;
    void ScrollBy(int dy) override;
    void SetZoom(double factor) override;

    FindResult FindText(const QString& text, bool backward, bool matchCase) override;
    bool Print(QPrinter* printer) override;

    // Where a page lies in the scrolled area, in pixels (the fit included).
    QRect PageGeometry(int page) const;
    // How many pages are drawn and kept now.
    int DrawnPages() const { return static_cast<int>(m_drawn.size()); }

Q_SIGNALS:
    // The offset or the height changed.
    void ScrollMetricsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A page's size in device-independent pixels at text size 1, without the fit.
    QSizeF PageSizeAtOne(int page) const;
    double LargestFit() const;
    double Fit() const;
    // Lays the pages out at the text size and the fit to the present width (an offset times
    // the fit is a pixel of the scrolled area); pages drawn at another size are let go.
    void Relayout();
    int PageAt(int y) const;
    void OnScrolled(int pixel);
    QImage DrawnPage(int page);
    using Match = PagedViewParts::Match; // in the page's own pixels
    void SearchAll(const QString& text, bool matchCase);
    QRectF ToView(int page, const QRectF& pagePixels) const;

    std::unique_ptr<CDjvuDocument> m_document;
    double m_dSize = 1; // the text size's factor
    double m_dFit = 1;
    double m_dWidest = 0; // at text size 1, device-independent pixels
    std::vector<double> m_tops; // each page's top as an offset, then the end of the pages
    std::vector<QRect> m_pageRects; // where the pages lie in the scrolled area
    QHash<int, QImage> m_drawn; // pages drawn at their present size
    int m_nSetOffset = 0;
    int m_nSetPixel = -1;
    // The text layer of each page, read at the first search: the words joined by spaces, and
    // each word's place in that text and on the page.
    struct PageText {
        QString text;
        std::vector<int> starts;
        std::vector<QRectF> boxes;
    };
    std::vector<PageText> m_texts;
    QString m_strFindText;
    bool m_bFindMatchCase = false;
    std::vector<Match> m_matches;
    int m_nActiveMatch = -1;
};
