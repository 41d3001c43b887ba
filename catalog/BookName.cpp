/*
 * Turns a raw file name into the author and title a book record starts with, into text fit for a
 * list row, and into a yes or no on whether it can name the book's registry key. The functions
 * keep no state and depend only on their arguments. IsPlainBookName builds on
 * IsStorableKeyComponent and adds the limits that a file path needs.
 */
#include "catalog/BookName.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// Counted in bytes, not characters: 128 two-byte letters make 256 and are refused.
constexpr std::size_t kMaxKeyComponent = 255;

std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

BookName SplitBookFileName(std::string_view fileName)
{
    std::string_view author;
    std::string_view title;
    // A zipped FictionBook's extension is both of its parts ("Title.fb2.zip" is "Title").
    constexpr std::string_view kZippedFb2 = ".fb2.zip";
    // The dot that ends the stem. In "Title.fb2.zip" rfind alone would find the one before "zip"
    // and leave ".fb2" in the title.
    const auto lastDot = fileName.ends_with(kZippedFb2) ? fileName.size() - kZippedFb2.size() : fileName.rfind('.');

    // For "Smith-Jones - Sea.epub" the match is at 11 and the dash at 12, so the parts are
    // "Smith-Jones " and " Sea"; Trimmed drops the spaces.
    auto dash = fileName.find(" - ");
    if (dash != std::string_view::npos)
        ++dash; // the dash itself, between its two spaces
    else
        dash = fileName.find('-');

    if (dash != std::string_view::npos) {
        author = fileName.substr(0, dash);
        if (lastDot != std::string_view::npos && lastDot > dash)
            title = fileName.substr(dash + 1, lastDot - dash - 1);
    } else {
        if (lastDot != std::string_view::npos)
            title = fileName.substr(0, lastDot);
        author = title;
    }
    return {Trimmed(author), Trimmed(title), lastDot != std::string_view::npos};
}

std::string ShownName(std::string_view name)
{
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    constexpr std::string_view kNewLineSymbol = "\xE2\x90\xA4"; // U+2424
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Gives 0 past the end, so a sequence cut short by the end of the name matches no pattern
        // below and its bytes are copied unchanged.
        const auto next = [&](std::size_t k) { return i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0; };
        if (byte < 0x20 || byte == 0x7F) {
            // U+2400 + the code, U+2421 for DEL.
            const unsigned symbol = byte == 0x7F ? 0x2421 : 0x2400 + byte;
            // The symbol as three UTF-8 bytes: a line feed becomes 0x240A, written as E2 90 8A.
            shown += static_cast<char>(0xE0 | (symbol >> 12));
            shown += static_cast<char>(0x80 | ((symbol >> 6) & 0x3F));
            shown += static_cast<char>(0x80 | (symbol & 0x3F));
        } else if (byte == 0xC2 && next(1) == 0x85) { // NEL
            shown += kNewLineSymbol;
            ++i;
        } else if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) { // LS, PS
            shown += kNewLineSymbol;
            i += 2;
        } else if (byte == 0xE2 && ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) || (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
            shown += kReplacement;
            i += 2;
        } else {
            shown += name[i];
        }
    }
    return shown;
}

bool IsStorableKeyComponent(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxKeyComponent
           && name.find('\\') == std::string_view::npos;
}

bool IsPlainBookName(std::string_view volume, std::string_view file)
{
    for (const std::string_view name : {volume, file}) {
        if (!IsStorableKeyComponent(name) || name == "." || name == ".." || name.find('/') != std::string_view::npos
            || name.find('\0') != std::string_view::npos)
            return false;
    }
    return true;
}
