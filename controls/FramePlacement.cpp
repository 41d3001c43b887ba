/*
 * Saves a window's placement to the registry and puts it back. Saving reads the window into a
 * WindowPlacement record and encodes it; restoring decodes the bytes and applies them, or centres
 * the window if they are unusable. The record holds the outer frame with exclusive right and
 * bottom edges, whereas Qt's geometry leaves the frame out, so the frame margins are added on one
 * path and removed on the other.
 */
#include "controls/FramePlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>

#include "controls/core/WindowPlacement.h"
#include "platform/WindowFrame.h"
#include "registry/ProgramValues.h"

namespace {

// The tests run in order of precedence: a window that is both minimised and maximised counts as
// minimised. A full-screen one falls through to normal.
WindowPlacement CurrentPlacement(const QWidget* window)
{
    WindowPlacement wp;
    if (!window->isVisible())
        wp.showCmd = ShowCommand::kHide;
    else if (window->isMinimized())
        wp.showCmd = ShowCommand::kShowMinimized;
    else if (window->isMaximized())
        wp.showCmd = ShowCommand::kShowMaximized;
    else
        wp.showCmd = ShowCommand::kShowNormal;

    const QRect frame = window->normalGeometry().marginsAdded(FrameMargins(*window));
    // Left plus width gives the exclusive edge: left 100 and width 800 store 900, where
    // QRect::right() would say 899.
    wp.normalPosition = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    return wp;
}

// A single shared pixel is enough, and the area under task bars counts too.
bool IsOnSomeScreen(const QRect& frame)
{
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&frame](const QScreen* screen) { return screen->geometry().intersects(frame); });
}

void CentreOnPrimaryScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect frame(QPoint(), FrameGeometry(*window).size());
    frame.moveCenter(screen->availableGeometry().center());
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    // For a top-level window move() places the frame's corner, so no margins are taken off here.
    window->move(frame.topLeft());
}

void ApplyPlacement(QWidget* window, const WindowPlacement& wp)
{
    const Rect& rc = wp.normalPosition;
    // Back to QRect's inclusive corners: a stored right edge of 900 becomes 899.
    const QRect frame(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
    // This exit comes before the show command is looked at, so an off-screen record is not
    // maximised even when that was forced.
    if (!IsOnSomeScreen(frame)) {
        CentreOnPrimaryScreen(window);
        return;
    }
    const QMargins margins = FrameMargins(*window);
    // The normal frame first, so that un-maximising later brings the window back there.
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    window->setGeometry(frame.marginsRemoved(margins));
    if (wp.showCmd == ShowCommand::kShowMaximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

} // namespace

void PersistFramePlacement(QWidget* window, std::string_view key, bool save, bool forceMaximised)
{
    if (window == nullptr)
        return;
    const CCurrentUserRegistryObject reg;
    if (save) {
        WindowPlacement wp = CurrentPlacement(window);
        // Tested before forceMaximised replaces the command; otherwise a hidden or minimised
        // window would be saved as maximised.
        if (!IsSavableShowCommand(wp.showCmd))
            return;
        if (forceMaximised)
            wp.showCmd = ShowCommand::kShowMaximized;
        const auto bytes = EncodeWindowPlacement(wp);
        RegistryWriteBinary(reg, key, kFrameSet.name, bytes.data(), bytes.size());
        return;
    }

    // A full-screen window keeps its full screen; its normal place is recorded, not applied.
    if (window->isFullScreen())
        return;
    std::array<std::uint8_t, kWindowPlacementSize> buffer{};
    std::size_t stored = 0;
    const bool read = RegistryReadValue(reg, key, kFrameSet.name, buffer.data(), buffer.size(), stored);
    // With nothing stored the window is left alone, even under forceMaximised, unlike an invalid
    // record, which centres it.
    if (stored == 0)
        return;
    // `stored` is the value's whole length, so a longer value is refused as well as a shorter one.
    auto wp = read ? DecodeWindowPlacement(buffer.data(), stored) : std::nullopt;
    if (!wp) {
        CentreOnPrimaryScreen(window);
        return;
    }
    if (forceMaximised)
        wp->showCmd = ShowCommand::kShowMaximized;
    ApplyPlacement(window, *wp);
}

void ShowInPlace(QWidget* window)
{
    if (!window->isVisible())
        window->setGeometry(window->geometry());
    window->show();
}
