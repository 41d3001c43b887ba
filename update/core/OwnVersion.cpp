/*
 * Turns the compiled-in version into display text in one pass over its characters. It is stricter
 * than CompareDottedVersions: an empty or missing number gives an empty result.
 */
#include "update/core/OwnVersion.h"

#include <array>

#include "update/core/DottedVersion.h"

std::string FileVersionTextOf(std::string_view fourNumbers)
{
    // Four words of a version resource: each 0..65535.
    std::array<unsigned, 4> words{};
    std::size_t word = 0;
    bool digitSeen = false;
    for (const char c : fourNumbers) {
        if (c == '.') {
            // A dot needs a digit before it, and a fourth dot would move word past the array.
            if (!digitSeen || ++word == words.size())
                return {};
            digitSeen = false;
        } else if (c >= '0' && c <= '9') {
            words[word] = words[word] * 10 + static_cast<unsigned>(c - '0');
            // Testing after each digit rules out overflow.
            if (words[word] > 0xFFFF)
                return {};
            digitSeen = true;
        } else {
            return {};
        }
    }
    if (word != words.size() - 1 || !digitSeen)
        return {};
    return FileVersionText(words[0], words[1], words[2], words[3]);
}

std::string ReadOwnFileVersion()
{
    return FileVersionTextOf(CompiledFileVersion());
}
