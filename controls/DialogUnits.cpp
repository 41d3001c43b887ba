#include "controls/DialogUnits.h"

#include <QFontMetrics>

namespace {

// value × numerator ÷ denominator, rounded half away from zero, as Windows' MulDiv does.
int MulDiv(int value, int numerator, int denominator)
{
    const long long product = (long long)value * numerator;
    const long long half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& dialogFont)
{
    const QFontMetrics metrics(dialogFont);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average over the 52 letters, rounded.
    m_nBaseX = (letters / 26 + 1) / 2;
    m_nBaseY = metrics.height();
}

QFont CDialogUnits::DialogFont(const QString& family, int pointSize)
{
    QFont font(family);
    font.setPixelSize(MulDiv(pointSize, 96, 72));
    return font;
}

int CDialogUnits::X(int units) const
{
    return MulDiv(units, m_nBaseX, 4);
}

int CDialogUnits::Y(int units) const
{
    return MulDiv(units, m_nBaseY, 8);
}

QSize CDialogUnits::MapSize(int width, int height) const
{
    return {X(width), Y(height)};
}

QRect CDialogUnits::MapRect(int x, int y, int width, int height) const
{
    // Position and size are mapped each on its own, as the dialog manager does.
    return {X(x), Y(y), X(width), Y(height)};
}
