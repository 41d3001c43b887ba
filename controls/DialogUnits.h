#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Converts dialog-template geometry (dialog units) into pixels for a dialog font, by the
// base-unit rule of dialog templates: a horizontal unit is a quarter of the font's average
// character width (measured over A..Z and a..z), a vertical unit an eighth of its height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& dialogFont);

    // A template font such as "Arial 12": the point size at 96 dots per inch, as pixels, so
    // that the geometry does not depend on the screen's reported resolution.
    static QFont DialogFont(const QString& family, int pointSize);

    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }

    int X(int units) const; // horizontal units to pixels, rounded
    int Y(int units) const; // vertical units to pixels, rounded
    QSize MapSize(int width, int height) const;
    // A control of the template at (x, y) with size (width, height), all in dialog units.
    QRect MapRect(int x, int y, int width, int height) const;

private:
    int m_nBaseX = 0;
    int m_nBaseY = 0;
};
