/*
 * Paints a vertical gradient by mapping each line to a band and each band to a colour.
 */
#include "controls/WindowGradient.h"

#include <QPainter>
#include <QSize>

#include <algorithm>

namespace WindowGradient {

QColor BandColour(int band)
{
    return QColor(23 + 152 * band / kBands, 106 + 116 * band / kBands, 170 + 78 * band / kBands);
}

// The cap matters at y == height, where the division gives 99, one past the last band.
int BandOfLine(int y, int height)
{
    return std::min(y * kBands / height, kBands - 1);
}

void Paint(QPainter& painter, const QSize& clientSize)
{
    const int height = clientSize.height();
    if (height <= 0)
        return;
    for (int y = 0; y <= height; ++y)
        painter.fillRect(0, y, clientSize.width(), 1, BandColour(BandOfLine(y, height)));
}

} // namespace WindowGradient
