/*
 * Draws lines, rectangles and 3-D borders as filled one-pixel-wide rectangles instead of stroked
 * pens, so each pixel touched follows from integer arithmetic. Line carries the rule that the end
 * point is left out, and Rectangle and Ring build on it by passing ends one pixel further where a
 * corner must be covered.
 */
#include "controls/GdiDraw.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace GdiDraw {

QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Any alpha is dropped, as COLORREF has no room for it here.
COLORREF ToColorRef(const QColor& colour)
{
    const QRgb rgb = colour.rgb();
    return RGB(std::uint8_t(qRed(rgb)), std::uint8_t(qGreen(rgb)), std::uint8_t(qBlue(rgb)));
}

// `last` is the final pixel painted, one short of `to` in either direction: from x 2 to 6 fills 2
// to 5, from 6 to 2 fills 3 to 6. When the y values differ the line is vertical and the x of `to`
// is ignored.
void Line(QPainter& painter, QPoint from, QPoint to, const QColor& colour)
{
    if (from == to)
        return;
    if (from.y() == to.y()) {
        const int last = to.x() < from.x() ? to.x() + 1 : to.x() - 1;
        painter.fillRect(QRect(QPoint(std::min(from.x(), last), from.y()), QPoint(std::max(from.x(), last), from.y())),
                         colour);
    } else {
        const int last = to.y() < from.y() ? to.y() + 1 : to.y() - 1;
        painter.fillRect(QRect(QPoint(from.x(), std::min(from.y(), last)), QPoint(from.x(), std::max(from.y(), last))),
                         colour);
    }
}

void Rectangle(QPainter& painter, const QRect& rect, const QColor& pen, const QColor& fill)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The fill covers the outline's pixels as well, so the outline has to be drawn after it.
    if (fill.isValid())
        painter.fillRect(rect, fill);
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width() - 1;
    const int bottom = rect.top() + rect.height() - 1;
    Line(painter, {left, top}, {right + 1, top}, pen);
    Line(painter, {left, bottom}, {right + 1, bottom}, pen);
    Line(painter, {left, top}, {left, bottom + 1}, pen);
    Line(painter, {right, top}, {right, bottom + 1}, pen);
}

namespace {

// One ring: the top and left sides in `topLeft`, the bottom and right sides (which own
// the top-right and bottom-left corners) in `bottomRight`.
void Ring(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width(); // exclusive
    const int bottom = rect.top() + rect.height();
    // For a rectangle 10 pixels square at the origin, the top and left lines cover 0 to 8, and the
    // bottom and right lines cover 0 to 9.
    Line(painter, {left, top}, {right - 1, top}, topLeft);
    Line(painter, {left, top}, {left, bottom - 1}, topLeft);
    Line(painter, {left, bottom - 1}, {right, bottom - 1}, bottomRight);
    Line(painter, {right - 1, top}, {right - 1, bottom}, bottomRight);
}

} // namespace

void DrawEdge(QPainter& painter, const QRect& rect, Edge edge, const QPalette& palette)
{
    // Windows' 3-D colours: highlight, light, shadow and dark shadow.
    const QColor highlight = palette.color(QPalette::Light);
    const QColor light = palette.color(QPalette::Midlight);
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor darkShadow = palette.color(QPalette::Shadow);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    // Raised puts the lighter colours at the top and left; sunken turns this round, so the same
    // two rings look pressed in.
    if (edge == Edge::Raised) {
        Ring(painter, rect, light, darkShadow);
        Ring(painter, inner, highlight, shadow);
    } else {
        Ring(painter, rect, shadow, highlight);
        Ring(painter, inner, darkShadow, light);
    }
}

} // namespace GdiDraw
