#pragma once
// The window manager's frame around a top-level window: its title bar and borders.

#include <QMargins>
#include <QRect>

#include <optional>

class QWidget;

// The frame's margins around `window`'s client area as the window manager states them now;
// std::nullopt where it states none: a system without such a statement, a window manager that
// does not publish it, or a window it has not framed (yet).
std::optional<QMargins> StatedFrameMargins(const QWidget& window);

// The frame's margins as best known: the stated ones, else Qt's own measurement. Qt measures
// the frame once after each configure event and keeps that, even a measurement taken while the
// window manager was still framing the window.
QMargins FrameMargins(const QWidget& window);

// `window`'s rectangle on the screen with its frame.
QRect FrameGeometry(const QWidget& window);
