#include "platform/WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

// X11: the window manager publishes the frame on the client window as _NET_FRAME_EXTENTS
// (left, right, top, bottom), and rewrites it whenever the frame changes. It is read afresh
// on every call, so no measurement taken while the window was being framed lingers.
std::optional<QMargins> StatedFrameMargins(const QWidget& window)
{
    // Other platforms may offer the X11 interface without an xcb connection (offscreen does).
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    const QWindow* handle = window.windowHandle();
    if (connection == nullptr || handle == nullptr || handle->handle() == nullptr)
        return std::nullopt;
    const auto freeReply = [](void* reply) { std::free(reply); };

    static constexpr char kName[] = "_NET_FRAME_EXTENTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(freeReply)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr), freeReply);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt; // no window manager has ever published a frame on this display
    const auto id = static_cast<xcb_window_t>(handle->winId());
    const std::unique_ptr<xcb_get_property_reply_t, decltype(freeReply)> property(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        freeReply);
    if (!property || property->type != XCB_ATOM_CARDINAL || property->format != 32
        || xcb_get_property_value_length(property.get()) != 4 * 4)
        return std::nullopt;

    // The server counts device pixels, the widget device-independent ones.
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const qreal ratio = handle->devicePixelRatio();
    const auto logical = [ratio](std::uint32_t pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
    return QMargins(logical(extents[0]), logical(extents[2]), logical(extents[1]), logical(extents[3]));
}
