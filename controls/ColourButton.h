#pragma once

#include "controls/core/ColourFunctions.h"

#include <QFont>
#include <QPushButton>

#include <optional>

// The owner-drawn push button of the library and reader windows: a flat face with a dark
// outline, smoothed corners, highlight and shadow lines, a bold centred caption that moves
// one pixel while pressed, a focus rectangle and an orange frame while the mouse rests on it.
// A mouse click emits clicked() once, queued after the release has been handled, and only
// when the release lies inside the button.
class CColourButton : public QPushButton {
    Q_OBJECT

public:
    explicit CColourButton(QWidget* parent = nullptr);
    explicit CColourButton(const QString& text, QWidget* parent = nullptr);

    // Set by the owning window before the button first paints: the font is made once.
    int m_nFontHeight = 0; // > 0: pixel height instead of the dialog font's
    int m_nFontWidth = 0; // > 0: average character width instead of the dialog font's
    bool m_bBold = false;
    COLORREF m_crText;
    COLORREF m_crFace;

    // State of the press and the hover, read by tests.
    int m_bCaptured = 0; // a left press on the button, or the space bar, is down
    int m_nPressed = 0; // 1 while the press is in: also the caption's offset in pixels
    int m_bHover = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void MakeFont();
    void DrawFace(QPainter& painter) const;
    void DrawHoverFrame(QPainter& painter) const;
    void SetPressed(int pressed);

    std::optional<QFont> m_font;
};
