#pragma once
// The one stored window placement, "FrameSet": the library window's place and size, or
// the reader's when it was the last window hidden into the tray.

#include <string_view>

class QWidget;

// save: writes `window`'s placement (its show command and its frame in the normal state)
// as "FrameSet" under `key`, unless the window is hidden or minimised; forceMaximised
// stores it as maximised.
// restore: applies the stored placement (maximised when forceMaximised). Nothing stored
// keeps the window where it is; a value that is not a placement record, or one that lies
// off every screen, centres the window at its current size on the primary screen.
// Registry failures are silent.
void PersistFramePlacement(QWidget* window, std::string_view key, bool save, bool forceMaximised);

// Shows a hidden top-level window again at the place it had. A window manager places a
// window that is mapped without a position of the program's own as it does a new one
// (openbox cascades it), so the window's own position is handed over before it maps.
void ShowInPlace(QWidget* window);
