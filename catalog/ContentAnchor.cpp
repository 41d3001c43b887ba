/*
 * Converts a place in a book to one line of text and back, and picks which stored value a book
 * opens by. FormatAnchor chooses the writer by the anchor's type; ParseAnchor goes the other way,
 * from the kind through the list of fields to the parser for that kind, and gives nothing as soon
 * as one part does not fit. A web form looks like "web;at=12;path=0.3;text=Hello", a page form
 * like "pdf;page=4;at=2500". PlaceToOpenAt relies on the parser, so a damaged anchor counts as no
 * anchor.
 */
#include "catalog/ContentAnchor.h"

#include <charconv>

namespace {

// Both kinds are part of stored states: with another spelling here, ParseAnchor would no longer
// know the anchors already kept.
constexpr std::string_view kWebKind = "web";
constexpr std::string_view kPageKind = "pdf";
// Nine digits at most, which also fits a signed 32-bit number, so the casts in ParsePage keep the
// value.
constexpr std::uint32_t kMaxNumber = 999'999'999;

bool Escaped(unsigned char c)
{
    // '%' starts an escape and ';' ends a field, so neither may stand bare in a value. Bytes from
    // 0x80 up pass, which leaves UTF-8 letters readable.
    return c < 0x20 || c == 0x7F || c == '%' || c == ';';
}

void AppendEscaped(std::string& out, std::string_view text)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (Escaped(c)) {
            // A ';' is 0x3B and becomes "%3B".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two digits after it: in "ab%4" the '%' is at 2, and 2 + 2 reaches the
        // size of 4, so the text is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::uint32_t> Number(std::string_view text)
{
    std::uint32_t value = 0;
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared too: "12a"
    // is refused rather than read as 12.
    if (error != std::errc() || end != text.data() + text.size() || value > kMaxNumber)
        return std::nullopt;
    return value;
}

// The first count characters of UTF-8 text, never cutting one in two.
std::string_view FirstChars(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. With count 2, "né!"
        // runs on past both bytes of "é" and stops at the "!", giving three bytes.
        const bool starts = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (starts && seen++ == count)
            break;
    }
    return text.substr(0, end);
}

std::string FormatWeb(const WebAnchor& anchor, std::string_view id, std::string_view text)
{
    std::string out(kWebKind);
    out += ";at=";
    out += std::to_string(anchor.offset);
    out += ";path=";
    for (std::size_t i = 0; i < anchor.path.size(); ++i) {
        if (i > 0)
            out += '.';
        out += std::to_string(anchor.path[i]);
    }
    if (!id.empty()) {
        out += ";id=";
        AppendEscaped(out, id);
    }
    // Written even when the text is empty, because ParseWeb requires the field; only the id may be
    // missing.
    out += ";text=";
    AppendEscaped(out, text);
    return out;
}

std::string Format(const WebAnchor& anchor)
{
    // Path refuses the same depth when reading, so a deeper anchor could not be read back.
    if (anchor.path.size() > kMaxAnchorDepth)
        return {};
    // The text goes first, a character at a time, then the id: the path and the offset alone
    // still find the line in an unchanged book.
    for (const std::string_view id : {std::string_view(anchor.id), std::string_view()}) {
        // Runs from 64 characters down to 0. An escaped byte takes three, so the length is known
        // only once the form is built. The round without the id starts again at the full 64.
        for (std::size_t chars = kAnchorTextChars + 1; chars-- > 0;) {
            std::string out = FormatWeb(anchor, id, FirstChars(anchor.text, chars));
            if (out.size() <= kMaxAnchorBytes)
                return out;
        }
    }
    // Reached when the path alone is too long: 64 steps of four digits with their dots take 319
    // bytes.
    return {};
}

std::string Format(const PageAnchor& anchor)
{
    if (anchor.page < 0 || anchor.part < 0 || anchor.part > kPageParts)
        return {};
    std::string out(kPageKind);
    out += ";page=";
    out += std::to_string(anchor.page);
    out += ";at=";
    out += std::to_string(anchor.part);
    return out;
}

// The fields of a text form after its kind: name=value pairs split at ';'. Nothing when one
// has no '=' or comes twice.
struct Field {
    std::string_view name;
    std::string_view value;
};

std::optional<std::vector<Field>> Fields(std::string_view text)
{
    std::vector<Field> fields;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Split at the first '=', so a value may itself contain one, which is why AppendEscaped
        // leaves it bare.
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        const Field field{item.substr(0, equals), item.substr(equals + 1)};
        for (const Field& seen : fields) {
            if (seen.name == field.name)
                return std::nullopt;
        }
        fields.push_back(field);
    }
    return fields;
}

std::optional<std::string_view> Value(const std::vector<Field>& fields, std::string_view name)
{
    for (const Field& field : fields) {
        if (field.name == name)
            return field.value;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> Path(std::string_view text)
{
    std::vector<std::uint32_t> path;
    // An empty path is valid and stands for the body itself.
    if (text.empty())
        return path;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::optional<std::uint32_t> step = Number(text.substr(0, dot));
        // The depth is checked before the step is added, so 64 steps are taken and a 65th is
        // refused. An empty step, as in "1.", fails in Number.
        if (!step || path.size() == kMaxAnchorDepth)
            return std::nullopt;
        path.push_back(*step);
        if (dot == std::string_view::npos)
            return path;
        text = text.substr(dot + 1);
    }
}

std::optional<ContentAnchor> ParseWeb(const std::vector<Field>& fields)
{
    const auto offset = Value(fields, "at");
    const auto path = Value(fields, "path");
    const auto text = Value(fields, "text");
    if (!offset || !path || !text)
        return std::nullopt;
    WebAnchor anchor;
    const auto number = Number(*offset);
    const auto steps = Path(*path);
    auto words = Unescaped(*text);
    auto id = Unescaped(Value(fields, "id").value_or(""));
    if (!number || !steps || !words || !id)
        return std::nullopt;
    anchor.offset = *number;
    anchor.path = *steps;
    anchor.text = std::move(*words);
    anchor.id = std::move(*id);
    return anchor;
}

std::optional<ContentAnchor> ParsePage(const std::vector<Field>& fields)
{
    // A missing field becomes empty text, which Number refuses, so missing and malformed end the
    // same way.
    const auto page = Number(Value(fields, "page").value_or(""));
    const auto part = Number(Value(fields, "at").value_or(""));
    if (!page || !part || *part > static_cast<std::uint32_t>(kPageParts))
        return std::nullopt;
    return PageAnchor{static_cast<std::int32_t>(*page), static_cast<std::int32_t>(*part)};
}

} // namespace

std::string FormatAnchor(const ContentAnchor& anchor)
{
    return std::visit([](const auto& place) { return Format(place); }, anchor);
}

std::optional<ContentAnchor> ParseAnchor(std::string_view text)
{
    // A form twice the size this program writes is none of its own.
    if (text.size() > 2 * kMaxAnchorBytes)
        return std::nullopt;
    for (const char c : text) {
        // '%' and ';' are let through here because they are the form's own syntax; a bare control
        // character is not, since AppendEscaped writes those as escapes.
        if (Escaped(static_cast<unsigned char>(c)) && c != '%' && c != ';')
            return std::nullopt;
    }
    const std::size_t end = text.find(';');
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view kind = text.substr(0, end);
    const std::optional<std::vector<Field>> fields = Fields(text.substr(end + 1));
    if (!fields)
        return std::nullopt;
    if (kind == kWebKind)
        return ParseWeb(*fields);
    if (kind == kPageKind)
        return ParsePage(*fields);
    return std::nullopt;
}

OpeningPlace PlaceToOpenAt(const ReadingState& state, std::int32_t contentWidth)
{
    // A pixel offset fits only the width it was taken at. Taken at 800 and opened at 800, it is
    // used; opened at 600, the anchor decides, or the percentage when no anchor can be read.
    if (state.offsetWidth > 0 && state.offsetWidth == contentWidth)
        return OpeningPlace::Offset;
    if (ParseAnchor(state.anchor))
        return OpeningPlace::Anchor;
    // A negative offset: a place known by its percentage alone (another computer's).
    return state.offsetWidth == 0 && state.offset >= 0 ? OpeningPlace::Offset : OpeningPlace::Percentage;
}
