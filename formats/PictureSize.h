#pragma once
// A picture's size in pixels, read from its header before anything decodes it, so that a
// picture too large to draw is refused while it is still a few bytes.

#include <cstdint>
#include <optional>
#include <string_view>

// No picture of a book is drawn above this.
constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The size a PNG, JPEG, GIF or BMP states; nothing for another format or a header cut short.
std::optional<PictureSize> PictureSizeOf(std::string_view bytes);

// Whether the picture states a size above kMaxPicturePixels. A picture whose size cannot be
// read is left to the engine, which decodes only what it knows.
bool IsPictureTooLarge(std::string_view bytes);
