#pragma once
// The library window's placement as stored under "FrameSet", for tests that compare it with
// where the window stands.

#include "controls/core/WindowPlacement.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"

#include <QRect>

#include <cstdint>
#include <optional>

inline std::optional<WindowPlacement> StoredPlacement()
{
    std::uint8_t buffer[kWindowPlacementSize] = {};
    std::size_t stored = 0;
    if (!RegistryReadValue(CCurrentUserRegistryObject(), kProgramKey, kFrameSet.name, buffer, sizeof buffer, stored))
        return std::nullopt;
    return DecodeWindowPlacement(buffer, stored);
}

// The stored frame of the window's normal (not minimised or maximised) place.
inline QRect FrameOf(const WindowPlacement& wp)
{
    const Rect& rc = wp.normalPosition;
    return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
}
