/*
 * Compares dotted versions as numbers and forms the version texts shown to the user. A comparison
 * parses both texts into arrays of four slots and lets the first differing slot decide, so 1.10
 * ranks above 1.9.
 */
#include "update/core/DottedVersion.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t kComponents = 4;

// Fills slots from text; false when text is malformed. A number too large for a signed 32-bit
// component is taken as the largest one.
bool ParseDottedVersion(std::string_view text, std::array<std::int64_t, kComponents>& slots)
{
    slots.fill(0);
    std::size_t pieces = 0;
    std::size_t start = 0;
    // With no dot left, start becomes size + 1 and ends the loop. After "1." it equals size, which
    // gives one last empty piece.
    while (start <= text.size()) {
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        // The count is tested before the write below, so pieces stays a valid index.
        if (pieces == kComponents || !ConsistsOfDigits(piece))
            return false;
        std::int64_t value = 0;
        // Clamping after each digit keeps the next value * 10 + 9 within 64 bits, however long the
        // piece is. Two oversized numbers therefore compare equal.
        for (const char digit : piece)
            value = std::min<std::int64_t>(value * 10 + (digit - '0'), std::numeric_limits<std::int32_t>::max());
        slots[pieces++] = value;
    }
    return pieces > 0;
}

} // namespace

int CompareDottedVersions(std::string_view first, std::string_view second)
{
    std::array<std::int64_t, kComponents> firstSlots{};
    std::array<std::int64_t, kComponents> secondSlots{};
    if (!ParseDottedVersion(first, firstSlots))
        return -21;
    if (!ParseDottedVersion(second, secondSlots))
        return -22;
    for (std::size_t i = 0; i < kComponents; ++i) {
        if (firstSlots[i] != secondSlots[i])
            return firstSlots[i] > secondSlots[i] ? 1 : -1;
    }
    return 0;
}

bool ConsistsOfDigits(std::string_view text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string FileVersionText(unsigned a, unsigned b, unsigned c, unsigned d)
{
    if (c != 0 || d != 0)
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
    if (a != 0 || b != 0)
        return std::to_string(a) + "." + std::to_string(b);
    return {};
}

std::string FirstFive(std::string_view versionText)
{
    return std::string(versionText.substr(0, 5));
}
