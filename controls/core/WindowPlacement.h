#pragma once
// The placement record of a top-level window, laid out as the Windows WINDOWPLACEMENT
// structure: eleven 32-bit little-endian integers, 44 bytes. It is what "FrameSet" holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "registry/Registry.h"

inline constexpr std::size_t kWindowPlacementSize = 44;

// Show commands as the record stores them (the Windows SW_ values).
namespace ShowCommand {
inline constexpr std::int32_t kHide = 0;
inline constexpr std::int32_t kShowNormal = 1;
inline constexpr std::int32_t kShowMinimized = 2;
inline constexpr std::int32_t kShowMaximized = 3;
inline constexpr std::int32_t kMinimize = 6;
inline constexpr std::int32_t kLast = 11; // SW_MAX: no show command lies above it
} // namespace ShowCommand

struct PlacementPoint {
    std::int32_t x = -1;
    std::int32_t y = -1;
    friend bool operator==(const PlacementPoint&, const PlacementPoint&) = default;
};

struct WindowPlacement {
    std::int32_t length = static_cast<std::int32_t>(kWindowPlacementSize);
    std::int32_t flags = 0;
    std::int32_t showCmd = ShowCommand::kShowNormal;
    PlacementPoint minPosition;
    PlacementPoint maxPosition;
    Rect normalPosition; // the window's frame in its normal (not maximised) state
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

std::array<std::uint8_t, kWindowPlacementSize> EncodeWindowPlacement(const WindowPlacement& wp);

// The record in `data`, or nothing when it is not one: any size but 44 bytes, a length
// field other than 44, an unknown show command, or an empty normal rectangle.
std::optional<WindowPlacement> DecodeWindowPlacement(const std::uint8_t* data, std::size_t size);

// A hidden or minimised window is never saved, so a stored placement always shows a window.
bool IsSavableShowCommand(std::int32_t showCmd);
