/*
 * Checks entry names, resolves the references that book files make to each other, and converts
 * between names and URL paths. Resolve does the main work: it sets aside references with a scheme,
 * cuts off fragment and query, decodes the path, joins it to the folder of the referring entry and
 * walks the steps so that none climbs above the root. Names are plain bytes while references are
 * percent-encoded, so decoding has to happen once and at the right moment. The functions keep no
 * state between calls.
 */
#include "formats/BookPath.h"

#include "formats/BookText.h"

#include <charconv>
#include <vector>

namespace BookPath {

namespace {

// Shared by PicturePath and PictureNumber, which must agree on it for a number to come back from
// its path.
constexpr std::string_view kPicturePrefix = "fx-pictures/";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Tells a character that is no hex digit from the digit 0; PercentDecode relies on it.
    return -1;
}

// A scheme is letters, digits, "+", "-" or "." after a first letter, ended by ":".
bool HasScheme(std::string_view reference)
{
    // The first character that cannot belong to a scheme settles it: "mailto:x" has one, while
    // "text/a:b" stops at the slash and ":x" has no letter before the colon.
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const char c = reference[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ':')
            return i > 0;
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return false;
}

} // namespace

bool IsSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    std::size_t start = 0;
    // Running to start == size makes the empty step after a trailing slash visible, so "images/"
    // is refused just as "a//b" is.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view step = name.substr(start, end - start);
        if (step.empty() || step == "." || step == "..")
            return false;
        start = end + 1;
    }
    for (const char c : name) {
        // The cast matters: where char is signed, the bytes of a non-ASCII UTF-8 character are
        // negative and would count as control characters.
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::string_view Folder(std::string_view entry)
{
    // The slash is kept so that a relative path can be appended directly; the result is a view
    // into entry.
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash + 1);
}

std::string LowerExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot in a folder's name is no extension: "v1.2/cover" has none. Of several dots the last
    // counts, so "a.fb2.zip" gives "zip".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or malformed escape is copied as it stands, so "100%" survives. Decoded
        // output is not looked at again: "%2520" becomes "%20", not a space.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PercentEncodePath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Unsigned, so that the shift below gives an index from 0 to 15: byte 0xC3 is written as
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::optional<Target> Resolve(std::string_view base, std::string_view reference)
{
    reference = BookText::Trim(reference);
    Target target;
    if (HasScheme(reference)) {
        target.external = true;
        target.url = std::string(reference);
        return target;
    }
    std::string_view path = reference;
    // The fragment is cut before the query because a "?" after "#" belongs to the fragment. Both
    // are cut before decoding, so an encoded "%23" or "%3F" stays part of the file's name.
    if (const std::size_t hash = path.find('#'); hash != std::string_view::npos) {
        target.fragment = PercentDecode(path.substr(hash + 1));
        path = path.substr(0, hash);
    }
    if (const std::size_t query = path.find('?'); query != std::string_view::npos)
        path = path.substr(0, query);
    // Nothing but a fragment or a query means the referring entry itself.
    if (path.empty()) {
        target.path = std::string(base);
        return target;
    }
    if (path.substr(0, 2) == "//")
        return std::nullopt; // a network path without its scheme: nothing of the book

    // Decoded before it is split, so that "%2e%2e" is treated as "..". The base is an entry name,
    // not a URL, and is not decoded.
    const std::string joined = path.front() == '/' ? PercentDecode(path.substr(1))
                                                   : std::string(Folder(base)) + PercentDecode(path);
    // These are views into joined, which must stay unchanged until the path is put together. From
    // "OEBPS/text/a.xhtml", "../img/b%20c.png" leaves the steps "OEBPS", "img" and "b c.png".
    std::vector<std::string_view> steps;
    std::size_t start = 0;
    const std::string_view all(joined);
    while (start <= all.size()) {
        std::size_t end = all.find('/', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view step = all.substr(start, end - start);
        if (step == "..") {
            // No step left to go back over: the reference climbs above the root.
            if (steps.empty())
                return std::nullopt;
            steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    for (const std::string_view step : steps) {
        if (!target.path.empty())
            target.path += '/';
        target.path += step;
    }
    // Steps that cancel out, as "./" does in an entry at the root, name the root itself, which is
    // no entry.
    if (target.path.empty())
        return std::nullopt;
    return target;
}

std::string PicturePath(std::size_t n)
{
    return std::string(kPicturePrefix) + std::to_string(n);
}

std::optional<std::size_t> PictureNumber(std::string_view path)
{
    if (!path.starts_with(kPicturePrefix))
        return std::nullopt;
    const std::string_view digits = path.substr(kPicturePrefix.size());
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole rest must be a number that fits: "7x", a sign and an overflowing value are
    // refused. Leading zeros pass, so "07" gives 7.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

} // namespace BookPath
