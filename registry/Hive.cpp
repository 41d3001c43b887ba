/*
 * Checks key paths and value names against the limits declared in the header. The problem
 * functions word the first fault they meet, and an empty answer means valid. Lengths count chars,
 * so a character encoded in several bytes uses up several of them.
 */
#include "registry/Hive.h"

std::string KeyPathProblem(std::string_view path)
{
    if (path.empty())
        return {};
    if (path.find('\0') != std::string_view::npos)
        return "a key name holds a NUL character";
    std::size_t depth = 0;
    for (;;) {
        const auto end = path.find('\\');
        const auto length = end == std::string_view::npos ? path.size() : end;
        if (length == 0)
            return "a key name has an empty part (a doubled, leading or trailing backslash)";
        if (length > kMaxKeyNameLength)
            return "a key name part is longer than " + std::to_string(kMaxKeyNameLength) + " characters";
        // Counts the part before testing, so 512 parts pass and the 513th is refused.
        if (++depth > kMaxKeyDepth)
            return "a key is nested deeper than " + std::to_string(kMaxKeyDepth) + " levels";
        if (end == std::string_view::npos)
            return {};
        path.remove_prefix(end + 1);
        if (path.empty())
            return "a key name has an empty part (a doubled, leading or trailing backslash)";
    }
}

std::string ValueNameProblem(std::string_view name)
{
    if (name.size() > kMaxValueNameLength)
        return "a value name is longer than " + std::to_string(kMaxValueNameLength) + " characters";
    if (name.find('\0') != std::string_view::npos)
        return "a value name holds a NUL character";
    return {};
}

bool IsValidKeyPath(std::string_view path)
{
    return KeyPathProblem(path).empty();
}

bool IsValidValueName(std::string_view name)
{
    // Repeats the two tests of ValueNameProblem without building a message; a rule changed in one
    // must change in the other.
    return name.size() <= kMaxValueNameLength && name.find('\0') == std::string_view::npos;
}
