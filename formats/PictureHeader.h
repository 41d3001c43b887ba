#pragma once
// What a picture is and how large, read from its first bytes alone: a book's pictures are
// sized before anything decodes them, so that one picture cannot take gigabytes to draw.

#include <cstdint>
#include <optional>
#include <string_view>

struct PictureHeader {
    std::string_view mimeType;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// No picture of more pixels than this is shown.
constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// The bytes a picture's size is looked for in: a JPEG's size may follow its metadata.
constexpr std::size_t kPictureHeaderBytes = 256u << 10;

// Whether a file's name is that of a picture that ReadPictureHeader knows.
bool HasPictureExtension(std::string_view name);

// The type and size of a PNG, JPEG, GIF, WebP or BMP picture from its start (up to
// kPictureHeaderBytes). Nothing for anything else, a size not found there, a width or height
// of 0, or more than kMaxPicturePixels.
std::optional<PictureHeader> ReadPictureHeader(std::string_view start);

// Whether a picture states a size above kMaxPicturePixels. One whose size cannot be read is
// left to the engine, which decodes only what it knows.
bool IsPictureTooLarge(std::string_view bytes);
