#pragma once

#include "controls/core/ColourFunctions.h"

#include <QImage>
#include <QPushButton>

#include <cstdint>

// An owner-drawn push button that shows a picture instead of text. While the mouse is over
// an unframed button it shows its hot picture, or a raised edge when it has only one picture;
// it can be latched (a raised edge whatever the mouse does) and dims its picture when disabled.
class CBmpButton : public QPushButton {
    Q_OBJECT

public:
    explicit CBmpButton(QWidget* parent = nullptr);

    // Loads the normal and the hot bitmap resources (Pictures ids), making `m_crMask`
    // transparent in both; the same id twice means there is no separate hot picture.
    void LoadImages(unsigned normal, unsigned hot);

    // Set directly by the owner; call update() when a change must show.
    unsigned m_nImageNormal = 0; // 0: no pictures, nothing is drawn
    unsigned m_nImageHot = 0;
    std::uint8_t m_bFramed = 1; // a push-button edge, default and focus marks
    std::uint8_t m_bHot = 0; // the mouse is over the (unframed) button
    std::uint8_t m_bShowFocus = 1; // draw a focus mark
    COLORREF m_crMask = 0xC0C0C0; // transparent in the bitmaps
    COLORREF m_crFace; // fill of the default-button frame
    COLORREF m_crBack = 0xC0C0C0; // behind the picture; equal to m_crMask: nothing behind it
    int m_cxImage = 0;
    int m_cyImage = 0;
    bool m_bLatched = false; // a raised edge whatever the mouse does: a toggle that is on
    bool m_bEdgeOnHover = true; // a raised edge while the hot picture shows

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool HasHotPicture() const;
    void DrawFocusMark(QPainter& painter) const;
    void DrawDisabled(QPainter& painter) const;
    void SetHot(bool hot);

    QImage m_images[2]; // normal and hot picture, transparent where the mask colour was
};
