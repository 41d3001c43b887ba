/*
 * Recognises a picture by its opening signature and takes its pixel width and height straight from
 * the header, decoding nothing. AnyPicture picks the parser for the format, and the parsers read
 * their fields through the small Big and Little helpers. Those helpers check no bounds, so an
 * offset has to be known to fit before it reaches them. The two size functions at the end share
 * this path but treat an unreadable header differently: IsPictureTooLarge answers false, while
 * ReadPictureHeader gives nothing.
 */
#include "formats/PictureHeader.h"

#include "formats/BookPath.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Needs at + 1 to lie inside bytes. Each byte passes through unsigned char first, because a plain
// char of 0x80 or more may be negative and would fill the upper bits with ones.
std::uint32_t Big16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

std::uint32_t Big32(std::string_view bytes, std::size_t at)
{
    return Big16(bytes, at) << 16 | Big16(bytes, at + 2);
}

std::uint32_t Little16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 | static_cast<unsigned char>(bytes[at]);
}

std::uint32_t Little32(std::string_view bytes, std::size_t at)
{
    return Little16(bytes, at + 2) << 16 | Little16(bytes, at);
}

std::optional<PictureHeader> Png(std::string_view bytes)
{
    // The signature, then the IHDR chunk: length, name, width, height.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    // The 8-byte signature, the chunk's length and its name put the width at 16 and the height at
    // 20, so 24 bytes are enough.
    return PictureHeader{"image/png", Big32(bytes, 16), Big32(bytes, 20)};
}

std::optional<PictureHeader> Gif(std::string_view bytes)
{
    if (bytes.size() < 10)
        return std::nullopt;
    // The screen size follows the 6-byte signature, low byte first: 80 02 reads as 0x0280, or 640.
    return PictureHeader{"image/gif", Little16(bytes, 6), Little16(bytes, 8)};
}

std::optional<PictureHeader> Bmp(std::string_view bytes)
{
    if (bytes.size() < 26)
        return std::nullopt;
    // A bottom-up picture has a positive height, a top-down one a negative height.
    const auto height = static_cast<std::int32_t>(Little32(bytes, 22));
    // Negated as unsigned, so that the lowest value works too: -600 gives 600, and -2147483648
    // gives 2147483648, which an int32 cannot hold.
    const std::uint32_t magnitude = height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
    return PictureHeader{"image/bmp", Little32(bytes, 18), magnitude};
}

std::optional<PictureHeader> Webp(std::string_view bytes)
{
    if (bytes.size() < 30)
        return std::nullopt;
    const std::string_view chunk = bytes.substr(12, 4);
    if (chunk == "VP8X") // 24-bit width and height, each less one
        return PictureHeader{"image/webp", (Little32(bytes, 24) & 0xFFFFFF) + 1, (Little32(bytes, 27) & 0xFFFFFF) + 1};
    if (chunk == "VP8L") { // 14 bits each, less one, after the signature byte
        // Packed from the low bit up: 640 by 480 is stored as 639 in bits 0 to 13 and 479 in bits
        // 14 to 27.
        const std::uint32_t bits = Little32(bytes, 21);
        return PictureHeader{"image/webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk == "VP8 " && bytes.substr(23, 3) == "\x9D\x01\x2A") // a key frame's 14-bit sizes
        return PictureHeader{"image/webp", Little16(bytes, 26) & 0x3FFF, Little16(bytes, 28) & 0x3FFF};
    return std::nullopt;
}

std::optional<PictureHeader> Jpeg(std::string_view bytes)
{
    // Segments follow the start marker, each with its length, up to the frame header.
    std::size_t at = 2;
    // Four bytes cover a marker and its length; the longer frame header has its own check below.
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return std::nullopt;
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker's. Hence the minimum of 2, and
        // the extra 2 in the step to the next segment: from 2, a length of 16 leads to 20.
        const std::uint32_t length = Big16(bytes, at + 2);
        if (length < 2)
            return std::nullopt;
        // Start of frame: every SOFn but the DHT (C4), JPG (C8) and DAC (CC) markers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > bytes.size())
                return std::nullopt;
            // Height comes before width in the frame header, after one byte of sample precision.
            return PictureHeader{"image/jpeg", Big16(bytes, at + 7), Big16(bytes, at + 5)};
        }
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // the end, or the data, before any frame
        at += 2 + length;
    }
    return std::nullopt;
}

// A size of 0 is passed on as read; ReadPictureHeader is the one to refuse it.
std::optional<PictureHeader> AnyPicture(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG\r\n\x1A\n"))
        return Png(bytes);
    if (bytes.starts_with("\xFF\xD8"))
        return Jpeg(bytes);
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return Gif(bytes);
    if (bytes.starts_with("BM"))
        return Bmp(bytes);
    if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP")
        return Webp(bytes);
    return std::nullopt;
}

} // namespace

bool HasPictureExtension(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> kExtensions = {"jpg", "jpeg", "png", "gif", "webp", "bmp"};
    const std::string extension = BookPath::LowerExtension(name);
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

bool IsPictureTooLarge(std::string_view bytes)
{
    const std::optional<PictureHeader> header = AnyPicture(bytes.substr(0, kPictureHeaderBytes));
    // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits. Exactly 100,000,000
    // pixels, such as 10000 by 10000, is still allowed.
    return header && static_cast<std::uint64_t>(header->width) * header->height > kMaxPicturePixels;
}

std::optional<PictureHeader> ReadPictureHeader(std::string_view start)
{
    const std::optional<PictureHeader> header = AnyPicture(start.substr(0, kPictureHeaderBytes));
    if (!header || header->width == 0 || header->height == 0
        || static_cast<std::uint64_t>(header->width) * header->height > kMaxPicturePixels)
        return std::nullopt;
    // The type is a view of a string literal, so the result may outlive start.
    return header;
}
