#pragma once
// The program's bitmaps as PNG, drawn at build time from PictureSources by
// folionex-render-pictures, which writes the definitions.

#include <cstddef>
#include <span>

namespace PictureData {

struct Png {
    unsigned key; // the bitmap id, or the icon's size in pixels
    const unsigned char* bytes;
    std::size_t size;
};

// One per entry of Pictures::kBitmapSources, keyed by id.
std::span<const Png> Bitmaps();
// One per size of Pictures::kProgramIconSizes, keyed by size.
std::span<const Png> ProgramIcon();

} // namespace PictureData
