#include "platform/WindowFrame.h"

#include <QWidget>
#include <QWindow>

QMargins FrameMargins(const QWidget& window)
{
    if (const std::optional<QMargins> stated = StatedFrameMargins(window))
        return *stated;
    // The platform window learns the frame afresh whenever the window manager frames the
    // window again (after a hide); the widget may still hold the margins of the unframed window.
    if (const QWindow* handle = window.windowHandle(); handle != nullptr && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QRect client = window.geometry();
    const QRect frame = window.frameGeometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QRect FrameGeometry(const QWidget& window)
{
    return window.geometry().marginsAdded(FrameMargins(window));
}
