/*
 * Turns the raw bytes of a plain text into one HTML page in two steps: DecodeTextBook settles the
 * encoding and gives UTF-8, then BuildTextBookPage sets that text as headings, prose and verse.
 * The page builder cuts the text into paragraphs, takes one wrap width from all of them, and only
 * then judges each paragraph, because what counts as a short line depends on the whole text.
 * Paragraphs are held as views into the text, so the text must stay alive and unchanged while the
 * page is built. Nothing is kept between calls.
 */
#include "formats/TextBook.h"

#include "formats/BookText.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using BookText::AppendUtf8;
using BookText::AppendWholeDocumentLink;

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 in 0x80..0x9F, where Latin-1 has only control characters.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The code point of the UTF-8 sequence at bytes[pos], and its length; nothing when the
// sequence is not valid (overlong, a surrogate, beyond U+10FFFF, cut short).
std::optional<std::pair<char32_t, std::size_t>> NextUtf8(std::string_view bytes, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char first = byte(pos);
    if (first < 0x80)
        return std::pair<char32_t, std::size_t>{first, 1};
    std::size_t length;
    char32_t code;
    char32_t minimum;
    // The high bits of the first byte give the length, and minimum is the smallest code point that
    // needs that length. Bytes 0x80 to 0xBF and 0xF8 upwards cannot start a sequence and fall to
    // the last branch.
    if ((first & 0xE0) == 0xC0) {
        length = 2, code = first & 0x1F, minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, code = first & 0x0F, minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, code = first & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Must come before the loop, which reads up to length bytes from pos without a bounds check of
    // its own.
    if (pos + length > bytes.size())
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return std::nullopt;
        // Each following byte adds six bits: for E2 82 AC the code goes from 0x2 to 0x82 to
        // 0x20AC.
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes are
    // for.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return std::pair<char32_t, std::size_t>{code, length};
}

// One bad sequence anywhere makes the whole text invalid; empty input is valid.
bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto next = NextUtf8(bytes, pos);
        if (!next)
            return false;
        pos += next->second;
    }
    return true;
}

std::string FromUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (const auto next = NextUtf8(bytes, pos)) {
            out.append(bytes.substr(pos, next->second));
            pos += next->second;
        } else {
            // Only one byte is skipped, so decoding picks up again at the next byte that starts a
            // valid sequence. E2 82 41 gives U+FFFD twice and then "A".
            AppendUtf8(out, kReplacement);
            ++pos;
        }
    }
    return out;
}

// Expects the bytes after the byte-order mark. Units are joined into surrogate pairs where
// possible, and each result is written out as UTF-8.
std::string FromUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // A high surrogate needs four bytes from i. If they are not there, or the next unit is not
        // a low surrogate, this unit is written alone and the next one is decoded on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                // Steps over the low half; the loop itself steps over the high half.
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u); // a lone surrogate becomes U+FFFD there
    }
    if (i < bytes.size())
        AppendUtf8(out, kReplacement); // an odd last byte
    return out;
}

std::string FromWindows1252(std::string_view bytes)
{
    std::string out;
    // Bytes from 0x80 up grow to two or three in UTF-8, hence the extra eighth. It is only a guess
    // at the size, and the string still grows if needed.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Byte 0x93 takes entry 0x13 of the table, U+201C. From 0xA0 up, as below 0x80, the byte
        // is already its own code point.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252[byte - 0x80] : byte);
    }
    return out;
}

// Characters counted, not bytes: line lengths decide what is verse.
std::size_t Length(std::string_view line)
{
    // Counts the bytes that are not UTF-8 continuation bytes, which is one for each code point in
    // valid UTF-8.
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// An empty line counts as blank too, since all_of holds for no characters.
bool IsBlank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; });
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Quotes are left as they are, so the result fits between tags but not inside an attribute value.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            continue; // control characters show nothing
        else
            out += c;
    }
}

using Paragraph = std::vector<std::string_view>;

// Splits text at blank lines into paragraphs of lines. The lines are views into text and keep
// their indents, which verse needs later. Several blank lines in a row make no empty paragraph.
std::vector<Paragraph> Paragraphs(std::string_view text)
{
    std::vector<Paragraph> paragraphs;
    Paragraph current;
    std::size_t start = 0;
    // start may equal the size, which gives a last empty line after a final newline. When no
    // newline is left, end is the size, start becomes one more and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Drops the CR of a CR LF line ending, so that an otherwise empty line is seen as blank.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (IsBlank(line)) {
            if (!current.empty())
                paragraphs.push_back(std::move(current));
            // A moved-from vector has no promised content, so it is emptied before it is filled
            // again.
            current.clear();
        } else {
            current.push_back(line);
        }
        start = end + 1;
    }
    if (!current.empty())
        paragraphs.push_back(std::move(current));
    return paragraphs;
}

// The width the text is wrapped at: the length most lines inside paragraphs come close to.
std::size_t WrapWidth(const std::vector<Paragraph>& paragraphs)
{
    std::vector<std::size_t> lengths;
    for (const Paragraph& paragraph : paragraphs) {
        // The last line of a paragraph is left out because it ends wherever the sentence does and
        // says nothing about the wrap width.
        for (std::size_t i = 0; i + 1 < paragraph.size(); ++i)
            lengths.push_back(Length(Trim(paragraph[i])));
    }
    if (lengths.empty())
        return 0;
    // Takes the value nine tenths of the way up, so that a few overlong lines do not set the
    // width. Of 20 lengths it is the one at index 18. The index stays below the size for any list
    // that is not empty.
    const auto at = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() * 9 / 10);
    std::nth_element(lengths.begin(), at, lengths.end());
    return *at;
}

// Verse: most lines but the last end well before the wrap width.
bool LooksLikeVerse(const Paragraph& paragraph, std::size_t wrapWidth)
{
    if (paragraph.size() < 2)
        return false;
    std::size_t shortLines = 0;
    for (std::size_t i = 0; i + 1 < paragraph.size(); ++i) {
        // Short means under three quarters of the width, kept in whole numbers: at width 72, a
        // line of 53 characters is short and one of 54 is not.
        if (Length(Trim(paragraph[i])) * 4 < wrapWidth * 3)
            ++shortLines;
    }
    // More than half of the lines before the last must be short. With five lines, four are judged
    // and at least three have to be short.
    return shortLines * 2 > paragraph.size() - 1;
}

// Accepts "12", "XII" or "XII.", up to eight characters after one final full stop is dropped.
// Roman letters must be capitals, and their order is not checked.
bool IsRomanOrNumber(std::string_view word)
{
    if (!word.empty() && word.back() == '.')
        word.remove_suffix(1);
    if (word.empty() || word.size() > 8)
        return false;
    const bool digits = std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool roman = std::all_of(word.begin(), word.end(), [](char c) { return std::string_view("IVXLCDM").find(c) != std::string_view::npos; });
    return digits || roman;
}

// A chapter line: a paragraph of one short line that starts with a word books head their
// parts with ("Chapter 3", "BOOK II: The Return", "Prologue"), or a number alone ("XII.").
bool IsChapterLine(const Paragraph& paragraph)
{
    constexpr std::size_t kLongest = 60;
    if (paragraph.size() != 1 || Length(Trim(paragraph[0])) > kLongest)
        return false;
    const std::string_view line = Trim(paragraph[0]);
    const std::string_view first = line.substr(0, line.find(' '));
    // first equals line only when the line has no space, so this is the case of a number standing
    // alone.
    if (first == line && IsRomanOrNumber(first))
        return true;
    std::string lowered(first);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    while (!lowered.empty() && (lowered.back() == '.' || lowered.back() == ':'))
        lowered.pop_back();
    static constexpr std::string_view kHeadWords[] = {"chapter", "book", "part", "prologue", "epilogue", "preface",
                                                      "introduction", "act", "canto", "letter", "volume"};
    if (std::find(std::begin(kHeadWords), std::end(kHeadWords), lowered) == std::end(kHeadWords))
        return false;
    // Prose that opens with the word ("Book lovers know...") goes on with words, not a number.
    const std::string_view rest = Trim(line.substr(first.size()));
    // For "BOOK II: The Return", rest is "II: The Return" and second is "II", so the line is a
    // heading. For "Book lovers know", second is "lovers" and the line stays prose.
    const std::string_view second = rest.substr(0, rest.find_first_of(" :"));
    return rest.empty() || IsRomanOrNumber(second) || lowered == "prologue" || lowered == "epilogue" || lowered == "preface"
           || lowered == "introduction";
}

// A line without a space (an address, a rule of dashes) breaks at the page's edge rather than
// widening the page.
constexpr char kPageStyle[] = "body { font-family: \"Liberation Serif\", \"Times New Roman\", serif; font-size: 1.1em; line-height: 1.55;"
                              " max-width: 36em; margin: 2em auto; padding: 0 1em; color: #2b2118; background: #f6f1e7;"
                              " overflow-wrap: anywhere; }\n"
                              "p { margin: 0 0 1em; }\n"
                              "p.verse { margin-left: 2em; }\n"
                              "h2.fx-chapter-line { font-size: 1.25em; margin: 2em 0 1em; }\n";

} // namespace

std::string DecodeTextBook(std::string_view bytes)
{
    // The byte-order marks are tried first, as they state the encoding outright. Text marked as
    // UTF-8 stays UTF-8 even when parts of it are damaged, and only those parts are replaced.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return FromUtf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return FromUtf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return FromUtf16(bytes.substr(2), true);
    // Without a mark, one invalid sequence is enough to send the whole text to Windows-1252. That
    // must be the last choice, because it accepts any bytes and so could never be ruled out.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return FromWindows1252(bytes);
}

std::string BuildTextBookPage(std::string_view text, std::string_view title)
{
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                      "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'\">\n<title>";
    AppendEscaped(out, title);
    out += "</title>\n";
    AppendWholeDocumentLink(out);
    out += "<style>\n";
    out += kPageStyle;
    out += "</style>\n</head>\n<body>\n";
    out.reserve(out.size() + text.size() + text.size() / 8);

    const std::vector<Paragraph> paragraphs = Paragraphs(text);
    // Needs all the paragraphs at once, so it is worked out before the first one is written.
    const std::size_t wrapWidth = WrapWidth(paragraphs);
    for (const Paragraph& paragraph : paragraphs) {
        // Tested before verse: a chapter line is a paragraph of one line, which LooksLikeVerse
        // would turn down and leave as prose.
        if (IsChapterLine(paragraph)) {
            out += "<h2 class=\"fx-chapter-line\">";
            AppendEscaped(out, Trim(paragraph[0]));
            out += "</h2>\n";
            continue;
        }
        const bool verse = LooksLikeVerse(paragraph, wrapWidth);
        out += verse ? "<p class=\"verse\">" : "<p>";
        for (std::size_t i = 0; i < paragraph.size(); ++i) {
            std::string_view line = paragraph[i];
            if (verse) {
                if (i > 0)
                    out += "<br>\n";
                // Indents of verse lines are kept.
                while (!line.empty() && line.front() == ' ') {
                    // HTML folds ordinary spaces at the start of a line, so each one is written as
                    // a space that does not fold. This must happen before Trim, which would remove
                    // them.
                    out += "&nbsp;";
                    line.remove_prefix(1);
                }
                AppendEscaped(out, Trim(line));
            } else {
                // A bare newline shows as a space, so the browser wraps prose to its own width.
                if (i > 0)
                    out += '\n';
                AppendEscaped(out, Trim(line));
            }
        }
        out += "</p>\n";
    }
    out += "</body></html>\n";
    return out;
}
