/*
 * Paints a push button as a picture, with its own hover, latched, focus and disabled looks.
 * LoadImages prepares both pictures once, with the mask colour already cut out, and paintEvent
 * then chooses between them from the current flags. The mouse handlers change only m_bHot, through
 * SetHot, which asks for the repaint. Because the mask is applied while loading, m_crMask must be
 * set before LoadImages; a later change does not alter the pictures.
 */
#include "controls/BmpButton.h"

#include "controls/GdiDraw.h"
#include "resources/Pictures.h"

#include <QMouseEvent>
#include <QPainter>

using GdiDraw::ToQColor;

namespace {

QImage MaskedImage(unsigned id, COLORREF mask)
{
    QImage image = Pictures::LoadBitmap(id).convertToFormat(QImage::Format_ARGB32);
    // rgb() gives an opaque value, so a mask of 0xC0C0C0 is compared as 0xFFC0C0C0. Only exact
    // matches become transparent; a shade next to it stays.
    const QRgb transparent = GdiDraw::ToQColor(mask).rgb();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == transparent)
                line[x] = 0;
        }
    }
    return image;
}

} // namespace

CBmpButton::CBmpButton(QWidget* parent)
    : QPushButton(parent)
    , m_crFace(GdiDraw::ToColorRef(palette().color(QPalette::Button)))
{
    // Moves without a button held tell an unframed button that it is hot.
    setMouseTracking(true);
}

void CBmpButton::LoadImages(unsigned normal, unsigned hot)
{
    m_nImageNormal = normal;
    m_nImageHot = hot;
    // Loading turns the focus mark back on, so an owner that wants none must clear this
    // afterwards.
    m_bShowFocus = 1;
    m_images[0] = MaskedImage(normal, m_crMask);
    m_images[1] = MaskedImage(hot, m_crMask);
    m_cxImage = m_images[0].width();
    m_cyImage = m_images[0].height();
    update();
}

bool CBmpButton::HasHotPicture() const
{
    return m_nImageHot != 0 && m_nImageHot != m_nImageNormal;
}

void CBmpButton::paintEvent(QPaintEvent*)
{
    if (m_nImageNormal == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QRect client = rect();
    QRect edge = client;
    if (isDefault() && m_bFramed) {
        GdiDraw::Rectangle(painter, client, Qt::black, ToQColor(m_crFace));
        edge.adjust(1, 1, -1, -1);
    }
    // Drawn before the picture, whose opaque pixels cover the mark where they overlap.
    if (hasFocus() && m_bShowFocus)
        DrawFocusMark(painter);
    if (m_bFramed)
        GdiDraw::DrawEdge(painter, edge, isDown() ? GdiDraw::Edge::Sunken : GdiDraw::Edge::Raised, palette());

    // A disabled button stops here, so it shows neither the hot picture nor the hover or latched
    // edge.
    if (!isEnabled()) {
        DrawDisabled(painter);
        return;
    }
    const int index = HasHotPicture() && m_bHot ? 1 : 0;
    const QImage& picture = m_images[index];
    // The fill shows through the pixels the mask made transparent, and is clipped to the button
    // for a picture larger than it.
    if (m_crBack != m_crMask)
        painter.fillRect(QRect(QPoint(0, 0), picture.size()) & client, ToQColor(m_crBack));
    painter.drawImage(QPoint(0, 0), picture);
    // A button without a hot picture shows that it is hot by its edge alone.
    if ((m_bEdgeOnHover && index == 1) || m_bLatched || (m_bHot && !HasHotPicture()))
        GdiDraw::DrawEdge(painter, edge, GdiDraw::Edge::Raised, palette());
}

void CBmpButton::DrawFocusMark(QPainter& painter) const
{
    const int left = 0, top = 0, right = width(), bottom = height();
    if (m_bFramed) {
        // A dotted rectangle four pixels inside the button.
        const QRect focus = rect().adjusted(4, 4, -4, -4);
        for (int x = focus.left(); x <= focus.right(); x += 2) {
            painter.fillRect(x, focus.top(), 1, 1, Qt::black);
            painter.fillRect(x, focus.bottom(), 1, 1, Qt::black);
        }
        for (int y = focus.top(); y <= focus.bottom(); y += 2) {
            painter.fillRect(focus.left(), y, 1, 1, Qt::black);
            painter.fillRect(focus.right(), y, 1, 1, Qt::black);
        }
        return;
    }
    // Unframed: a corner mark along the lower half of the right side and the right half
    // of the bottom.
    const QPoint corner(right - 2, bottom - 2);
    // On a button 40 wide and 30 high the mark goes from (38, 15) down to (38, 28), then left to
    // (20, 28).
    GdiDraw::Line(painter, {right - 2, top + (bottom - top) / 2}, corner, Qt::black);
    GdiDraw::Line(painter, corner, {left + (right - left) / 2, bottom - 2}, Qt::black);
}

void CBmpButton::DrawDisabled(QPainter& painter) const
{
    // Picture 0 at half intensity over the background darkened by 40.
    const QColor back = ToQColor(DarkenColour(m_crBack, 40));
    const QRect area = QRect(QPoint(0, 0), m_images[0].size()) & rect();
    // Filled even when m_crBack equals m_crMask, unlike behind the enabled picture: the
    // half-opaque picture is blended with this colour.
    painter.fillRect(area, back);
    painter.setOpacity(0.5);
    painter.drawImage(QPoint(0, 0), m_images[0]);
    painter.setOpacity(1);
}

void CBmpButton::SetHot(bool hot)
{
    // Mouse moves come in numbers, so only a real change repaints.
    if (bool(m_bHot) == hot)
        return;
    m_bHot = hot ? 1 : 0;
    update();
}

void CBmpButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bFramed) {
        if (!m_bHot)
            SetHot(true);
        else if (!rect().contains(event->position().toPoint()))
            SetHot(false);
    }
    QPushButton::mouseMoveEvent(event);
}

void CBmpButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The click is delivered first; the button stays cold until the mouse moves again.
    QPushButton::mouseReleaseEvent(event);
    SetHot(false);
}

void CBmpButton::leaveEvent(QEvent* event)
{
    SetHot(false);
    QPushButton::leaveEvent(event);
}
