#pragma once

#include "controls/core/ColourFunctions.h"

#include <QColor>
#include <QPoint>
#include <QRect>

class QPainter;
class QPalette;

// Pixel-exact drawing with the conventions of Windows GDI, for the owner-drawn buttons:
// lines leave out their end point, rectangles their right and bottom edge. The painter
// must have antialiasing off.
namespace GdiDraw {

QColor ToQColor(COLORREF colour);
COLORREF ToColorRef(const QColor& colour);

// A horizontal or vertical line of 1 pixel from `from` up to, not including, `to`.
void Line(QPainter& painter, QPoint from, QPoint to, const QColor& colour);

// Outline of the rectangle from (left, top) to (right − 1, bottom − 1) in `pen`, filled
// inside with `fill` when it is valid.
void Rectangle(QPainter& painter, const QRect& rect, const QColor& pen, const QColor& fill = QColor());

enum class Edge { Raised,
                  Sunken };

// The two-pixel 3-D border that DrawEdge draws around all four sides of `rect`, in the
// light and shadow colours of `palette`.
void DrawEdge(QPainter& painter, const QRect& rect, Edge edge, const QPalette& palette);

} // namespace GdiDraw
