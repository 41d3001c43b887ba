#include "platform/WindowFrame.h"

#include <QWidget>
#include <QWindow>

QMargins FrameMargins(const QWidget& window)
{
    if (const std::optional<QMargins> stated = StatedFrameMargins(window))
        return *stated;
    // The platform window learns the frame afresh whenever the window manager frames the
    // window again (after a hide); the widget may still hold the margins of the unframed window.
    const QWindow* handle = window.windowHandle();
    QMargins measured = handle != nullptr ? handle->frameMargins() : QMargins();
    if (measured.isNull()) {
        const QRect client = window.geometry();
        const QRect frame = window.frameGeometry();
        measured = {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom()};
    }
    // A frame that does not enclose the window (1 x 1 pixels, say) was measured while the window
    // manager was still framing it: no frame is known yet.
    if (measured.left() < 0 || measured.top() < 0 || measured.right() < 0 || measured.bottom() < 0)
        return {};
    return measured;
}

QRect FrameGeometry(const QWidget& window)
{
    return window.geometry().marginsAdded(FrameMargins(window));
}
