#pragma once
// The one stored window placement, "FrameSet": the library window's place and size, or
// the reader's when it was the last window hidden into the tray.

#include <string_view>

class QWidget;

inline constexpr std::string_view kFrameSetValue = "FrameSet";

// save: writes `window`'s placement (its show command and its frame in the normal state)
// as "FrameSet" under `key`, unless the window is hidden or minimised; forceMaximised
// stores it as maximised.
// restore: applies the stored placement (maximised when forceMaximised). Nothing stored
// keeps the window where it is; a value that is not a placement record, or one that lies
// off every screen, centres the window at its current size on the primary screen.
// Registry failures are silent.
void PersistFramePlacement(QWidget* window, std::string_view key, bool save, bool forceMaximised);
