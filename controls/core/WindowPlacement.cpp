/*
 * Turns a window placement into a fixed-size byte record and back, low byte first whatever the
 * machine's own byte order. Encoding writes eleven 32-bit fields in a row, and decoding reads them
 * by the same positions and refuses records that make no sense.
 */
#include "controls/core/WindowPlacement.h"

namespace {

// Shifting is done on the unsigned value, so negative coordinates keep their bit pattern: -2
// becomes FE FF FF FF.
void Put(std::uint8_t* out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t Get(const std::uint8_t* in)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

} // namespace

std::array<std::uint8_t, kWindowPlacementSize> EncodeWindowPlacement(const WindowPlacement& wp)
{
    // The order is the stored format and must match the indices in DecodeWindowPlacement;
    // normalPosition starts at byte 28.
    const std::int32_t fields[] = {
        wp.length,
        wp.flags,
        wp.showCmd,
        wp.minPosition.x,
        wp.minPosition.y,
        wp.maxPosition.x,
        wp.maxPosition.y,
        wp.normalPosition.left,
        wp.normalPosition.top,
        wp.normalPosition.right,
        wp.normalPosition.bottom,
    };
    std::array<std::uint8_t, kWindowPlacementSize> bytes{};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        Put(bytes.data() + 4 * i, fields[i]);
    return bytes;
}

std::optional<WindowPlacement> DecodeWindowPlacement(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size != kWindowPlacementSize)
        return std::nullopt;
    auto field = [data](int i) { return Get(data + 4 * i); };
    WindowPlacement wp;
    wp.length = field(0);
    wp.flags = field(1);
    wp.showCmd = field(2);
    wp.minPosition = {field(3), field(4)};
    wp.maxPosition = {field(5), field(6)};
    wp.normalPosition = {field(7), field(8), field(9), field(10)};
    const Rect& rc = wp.normalPosition;
    // Callers may rely on a non-empty normal rectangle. The flags and the minimised and maximised
    // positions are passed on unchecked.
    if (wp.length != static_cast<std::int32_t>(kWindowPlacementSize)
        || wp.showCmd < 0 || wp.showCmd > ShowCommand::kLast
        || rc.right <= rc.left || rc.bottom <= rc.top)
        return std::nullopt;
    return wp;
}

bool IsSavableShowCommand(std::int32_t showCmd)
{
    return showCmd != ShowCommand::kHide && showCmd != ShowCommand::kShowMinimized
           && showCmd != ShowCommand::kMinimize;
}
