#pragma once
#include <QColor>

class QPainter;
class QSize;

// The windows' background: 99 bands of blue running from RGB(23,106,170) at the top to
// RGB(173,220,247) at the bottom, one band colour per line.
namespace WindowGradient {

constexpr int kBands = 99;

// The colour of band 0..98.
QColor BandColour(int band);
// The band of line y in a client area `height` pixels high (0 < height, 0 <= y <= height).
int BandOfLine(int y, int height);
// Paints the whole client area; a height of 0 paints nothing.
void Paint(QPainter& painter, const QSize& clientSize);

} // namespace WindowGradient
