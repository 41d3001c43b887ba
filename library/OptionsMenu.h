#pragma once
// The library window's options pop-up menu: the option toggles with check marks showing the
// options as they are now.

#include <QPoint>

#include <memory>

class CLibraryOptions;

// The menu's first item: the on-demand update check.
inline constexpr int kCmdCheckForUpdates = 32777;
// Sharing the place with other computers: its folder, and this computer's name there.
inline constexpr int kCmdSharePlaces = 32778;
inline constexpr int kCmdComputerName = 32779;
class QMenu;
class QRect;
class QWidget;

// A new menu: the update check, a separator, then the option toggles as they are now; each
// item's data() is its command id.
std::unique_ptr<QMenu> BuildOptionsMenu(const CLibraryOptions& options, QWidget* parent);

// The menu's top-left corner for the Options button at buttonRect (screen coordinates): left of
// the button and half its height above it.
QPoint OptionsMenuPosition(const QRect& buttonRect);

// Shows the menu by the Options button, owned by the button's window, until the user chooses.
// Returns the chosen command, or 0 when the menu was dismissed.
int ShowOptionsMenu(const CLibraryOptions& options, QWidget* optionsButton);
