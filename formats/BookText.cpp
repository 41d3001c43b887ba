/*
 * Supplies the low-level text work for generated HTML: trimming, encoding code points, escaping,
 * and writing a document's opening. The append functions add to the caller's string, so a document
 * is built in one buffer in the order of the calls. AppendDocumentStart leaves the body open for
 * the caller to fill and close.
 */
#include "formats/BookText.h"

namespace BookText {

// A fixed ASCII set, independent of the locale; a no-break space is not in it.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    // Only the view shrinks, so the result points into the caller's text and lives no longer than
    // it.
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

void AppendUtf8(std::string& out, char32_t code)
{
    // Replaced before the length is chosen, so the branches below get nothing but values UTF-8 can
    // hold.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // The lead byte takes the high bits, each following byte six more: U+00E9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // Apostrophes are not escaped, so an attribute value written with this must stand in
            // double quotes.
            out += attribute ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
}

void AppendWholeDocumentLink(std::string& out)
{
    out += "<link rel=\"stylesheet\" href=\"/?";
    out += kWholeDocumentQuery;
    out += "\">\n";
}

void AppendDocumentStart(std::string& out, std::string_view title, std::string_view style, std::string_view htmlAttributes)
{
    // htmlAttributes goes in directly after "<html", so when not empty it must bring its own
    // leading space. Like style, and unlike title, it is written unescaped.
    out += "<!DOCTYPE html>\n<html";
    out += htmlAttributes;
    out += "><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
           "frame-src 'none'; base-uri 'none'\">\n<title>";
    AppendEscaped(out, title, false);
    out += "</title>\n";
    // Comes after the policy, since a policy in a meta element does not cover what stands before
    // it.
    AppendWholeDocumentLink(out);
    out += "<style>\n";
    out += style;
    out += "</style>\n</head>\n<body>\n";
}

} // namespace BookText
