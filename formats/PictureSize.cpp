/*
 * Finds a picture's stated width and height from fixed header offsets, or for a JPEG by walking
 * its segments. PictureSizeOf tells the formats apart by signature and checks that the fields are
 * present before reading them. IsPictureTooLarge then compares the pixel count with the limit.
 */
#include "formats/PictureSize.h"

namespace {

// at + count must stay within bytes, and a count above 4 would push the first bytes out of the
// result.
std::uint32_t BigEndian(std::string_view bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    // Testing before the decrement lets the unsigned index stop after 0 instead of wrapping.
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The first frame header of a JPEG: the markers before it are skipped by their lengths.
std::optional<PictureSize> JpegSize(std::string_view bytes)
{
    std::size_t at = 2;
    // Nine bytes reach the end of a frame header's width, so the reads below need no further
    // check.
    while (at + 9 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return std::nullopt;
        const unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return PictureSize{BigEndian(bytes, at + 7, 2), BigEndian(bytes, at + 5, 2)};
        // Moves on by at least 2 even when the length is 0, so the loop ends.
        at += 2 + BigEndian(bytes, at + 2, 2);
    }
    return std::nullopt;
}

} // namespace

std::optional<PictureSize> PictureSizeOf(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG\r\n\x1a\n") && bytes.size() >= 24)
        return PictureSize{BigEndian(bytes, 16, 4), BigEndian(bytes, 20, 4)};
    if ((bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) && bytes.size() >= 10)
        return PictureSize{LittleEndian(bytes, 6, 2), LittleEndian(bytes, 8, 2)};
    if (bytes.starts_with("BM") && bytes.size() >= 26) {
        // The height's sign says which way the rows go.
        const auto height = static_cast<std::int32_t>(LittleEndian(bytes, 22, 4));
        const std::uint32_t rows = height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
        return PictureSize{LittleEndian(bytes, 18, 4), rows};
    }
    if (bytes.starts_with("\xFF\xD8"))
        return JpegSize(bytes);
    return std::nullopt;
}

bool IsPictureTooLarge(std::string_view bytes)
{
    const std::optional<PictureSize> size = PictureSizeOf(bytes);
    // The product is taken in 64 bits, where two 32-bit sizes cannot overflow.
    return size && static_cast<std::uint64_t>(size->width) * size->height > kMaxPicturePixels;
}
