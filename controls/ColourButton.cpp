/*
 * Paints a push button pixel by pixel and runs its own press tracking in place of the style's. The
 * event handlers only change the pressed, captured and hover state and ask for a repaint;
 * paintEvent turns that state into a picture, layer by layer. A left mouse press is handled here
 * from press to click, while the space bar changes the look here and is then passed on to
 * QPushButton. The font is built at the first paint and kept, so font settings must be in place
 * before then.
 */
#include "controls/ColourButton.h"

#include "controls/GdiDraw.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using GdiDraw::Line;
using GdiDraw::ToQColor;

CColourButton::CColourButton(QWidget* parent)
    : CColourButton(QString(), parent)
{
}

// Both colours are copied from the palette once, so a later palette change does not reach them;
// the owner may overwrite them.
CColourButton::CColourButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_crText(GdiDraw::ToColorRef(palette().color(QPalette::ButtonText)))
    , m_crFace(GdiDraw::ToColorRef(palette().color(QPalette::Button)))
{
}

void CColourButton::MakeFont()
{
    QFont font = parentWidget() ? parentWidget()->font() : this->font();
    if (m_nFontHeight > 0)
        font.setPixelSize(m_nFontHeight);
    // The stretch is a percentage of the font's natural width, so it is measured after the pixel
    // height is set. With an average width of 8 and a wanted width of 6, 100 * 6 / 8 gives 75. The
    // clamp keeps the result within the range QFont accepts.
    if (m_nFontWidth > 0) {
        const int average = QFontMetrics(font).averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(100 * m_nFontWidth / average, 1, 4000));
    }
    if (m_bBold)
        font.setWeight(QFont::Bold);
    m_font = font;
    setFont(font);
}

void CColourButton::paintEvent(QPaintEvent*)
{
    if (!m_font)
        MakeFont();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(*m_font);

    const QString caption = text();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
    // Measured with the same flags as the drawing, so the ampersand of a mnemonic takes no width.
    // A 40 pixel caption in a 100 pixel button starts at 30, or at 31 while pressed.
    const QSize measured = QFontMetrics(*m_font).boundingRect(QRect(), flags, caption).size();
    const QRect captionRect((width() - measured.width()) / 2 + m_nPressed,
                            (height() - measured.height()) / 2 + m_nPressed, measured.width(), measured.height());
    const COLORREF textColour = isEnabled() ? m_crText : RGB(128, 128, 128);

    // The order matters: the face covers the whole inside, so focus rectangle, hover frame and
    // caption must follow it.
    DrawFace(painter);
    if (hasFocus())
        GdiDraw::Rectangle(painter, rect().adjusted(3, 3, -3, -3), QColor(105, 130, 230));
    if (m_bHover)
        DrawHoverFrame(painter);

    // The caption's box is filled with the face colour, as an opaque text background.
    painter.fillRect(captionRect, ToQColor(m_crFace));
    painter.setPen(ToQColor(textColour));
    painter.drawText(captionRect, flags, caption);
}

void CColourButton::DrawFace(QPainter& painter) const
{
    const int L = 0, T = 0, R = width(), B = height();
    const COLORREF menu = GdiDraw::ToColorRef(QApplication::palette().color(QPalette::Window));
    const QColor c1 = ToQColor(DarkenColour(menu, 20));
    const QColor c2 = ToQColor(LightenColour(menu, 0));
    const QColor c3 = ToQColor(LightenColour(m_crFace, 20));

    // This QRect constructor includes its second point, so the outline runs on column 1 and column
    // R - 2, leaving a one pixel border for the four lines below.
    GdiDraw::Rectangle(painter, QRect(QPoint(L + 1, T + 1), QPoint(R - 2, B - 2)), QColor(0, 60, 116),
                       ToQColor(m_crFace));

    // The four outermost corner pixels stay unpainted, so the window shows through.
    Line(painter, {L + 1, T}, {R - 1, T}, c1);
    Line(painter, {L, T + 1}, {L, B - 1}, c1);
    Line(painter, {L + 1, B - 1}, {R - 1, B - 1}, c2);
    Line(painter, {R - 1, T + 1}, {R - 1, B - 1}, c2);

    // Eight pixels per corner round the outline off; indexed [row - 1][column - 1].
    const QColor corner[3][3] = {
        {c2, QColor(122, 149, 168), QColor(37, 87, 131)},
        {QColor(122, 149, 168), QColor(85, 125, 162), c3},
        {QColor(37, 87, 131), c3, QColor()},
    };
    // Each entry is mirrored into all four corners: row 1, column 1 colours (1, 1), (R - 2, 1),
    // (1, B - 2) and (R - 2, B - 2). The invalid ninth entry is skipped, which leaves the face
    // colour there.
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 3; ++column) {
            const QColor& colour = corner[row - 1][column - 1];
            if (!colour.isValid())
                continue;
            for (const QPoint& pixel : {QPoint(L + column, T + row), QPoint(R - 1 - column, T + row),
                                        QPoint(L + column, B - 1 - row), QPoint(R - 1 - column, B - 1 - row)})
                painter.fillRect(QRect(pixel, QSize(1, 1)), colour);
        }
    }

    // The highlight fades downwards over three rows, each ending one pixel earlier than the one
    // above.
    const int highlight[3] = {11, 7, 3};
    for (int i = 0; i < 3; ++i)
        Line(painter, {L + 3, T + 2 + i}, {R - 4 - i, T + 2 + i}, ToQColor(LightenColour(m_crFace, highlight[i])));
    // The shadow deepens towards the edge in steps of 4, 8, 12 and 16 on the luminance scale,
    // first for the bottom rows and then for the right columns.
    for (int i = 0; i < 4; ++i)
        Line(painter, {L + 3, B - 6 + i}, {R - 3, B - 6 + i}, ToQColor(DarkenColour(m_crFace, 4 * (i + 1))));
    for (int i = 0; i < 4; ++i)
        Line(painter, {R - 6 + i, T + 5}, {R - 6 + i, B - 5}, ToQColor(DarkenColour(m_crFace, 4 * (i + 1))));
}

void CColourButton::DrawHoverFrame(QPainter& painter) const
{
    const int L = 0, T = 0, R = width(), B = height();
    struct Segment {
        QPoint from;
        QPoint to;
        QColor colour;
    };
    // Two rings, the second shifted one pixel up and left. Later lines overwrite earlier ones
    // where they cross, and each line omits its end point, so changing the order or a direction
    // changes single pixels.
    const Segment frame[] = {
        {{L + 3, T + 3}, {R - 3, T + 3}, QColor(253, 240, 207)},
        {{R - 3, T + 3}, {R - 3, B - 3}, QColor(252, 202, 105)},
        {{R - 4, B - 3}, {L + 3, B - 3}, QColor(229, 151, 0)},
        {{L + 3, B - 3}, {L + 3, T + 3}, QColor(252, 210, 122)},
        {{L + 3, T + 2}, {R - 4, T + 2}, QColor(253, 216, 137)},
        {{R - 4, T + 2}, {R - 4, B - 4}, QColor(252, 202, 105)},
        {{R - 4, B - 4}, {L + 2, B - 4}, QColor(248, 179, 48)},
        {{L + 2, B - 4}, {L + 2, T + 2}, QColor(252, 210, 122)},
    };
    for (const Segment& segment : frame)
        Line(painter, segment.from, segment.to, segment.colour);
}

// Repaints only on a change, so a drag that stays on one side of the button's edge causes no
// repaints.
void CColourButton::SetPressed(int pressed)
{
    if (m_nPressed == pressed)
        return;
    m_nPressed = pressed;
    update();
}

void CColourButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // Qt grabs the mouse for the pressed widget by itself. The base class is left out: it
    // would deliver a click of its own on the release.
    if (!m_bCaptured) {
        m_bCaptured = 1;
        SetPressed(1);
    }
    event->accept();
}

void CColourButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (!m_bCaptured)
        return;
    // The press ends before the position is tested, so a release outside also restores the look
    // but gives no click.
    m_bCaptured = 0;
    SetPressed(0);
    // The button is the context object of the queued call, so Qt drops the call if the button is
    // destroyed before it runs.
    if (rect().contains(event->position().toPoint())) {
        // Queued, so that the command runs after the release has been handled (it may open
        // a modal window).
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT clicked(false); }, Qt::QueuedConnection);
    }
}

// While the left press is held, dragging out raises the caption and dragging back lowers it again;
// m_bCaptured stays set, so the release still decides about the click.
void CColourButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bCaptured)
        SetPressed(rect().contains(event->position().toPoint()) ? 1 : 0);
    event->accept();
}

void CColourButton::keyPressEvent(QKeyEvent* event)
{
    // Only the look is set here. The base class must still get the key, since it makes the
    // keyboard's click itself.
    if (event->key() == Qt::Key_Space) {
        m_bCaptured = 1;
        SetPressed(1);
    }
    QPushButton::keyPressEvent(event);
}

void CColourButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        m_bCaptured = 0;
        SetPressed(0);
    }
    QPushButton::keyReleaseEvent(event);
}

void CColourButton::enterEvent(QEnterEvent* event)
{
    m_bHover = 1;
    update();
    QPushButton::enterEvent(event);
}

void CColourButton::leaveEvent(QEvent* event)
{
    m_bHover = 0;
    update();
    QPushButton::leaveEvent(event);
}
