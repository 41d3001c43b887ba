#pragma once
// Small text helpers that the book readers share: white space as HTML and CSS count it, HTML
// escapes and UTF-8 output.

#include <string>
#include <string_view>

namespace BookText {

// Space, tab, line feed, carriage return and form feed.
bool IsSpace(char c);
// text without the IsSpace characters at either end.
std::string_view Trim(std::string_view text);
// Appends the UTF-8 bytes of a code point; one that is no character (a surrogate, beyond
// U+10FFFF) becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

// Appends text as HTML: "&", "<" and ">" as references, and '"' too in an attribute's value.
void AppendEscaped(std::string& out, std::string_view text, bool attribute);
// A style sheet of no rules that a generated document's head links to. The book scheme answers
// it only once the engine has read the whole document: until then the engine neither lays out
// nor draws the part it has, which it would otherwise do again and again, each time at more
// cost, as a large document comes to it in small pieces.
constexpr std::string_view kWholeDocumentQuery = "fx-whole";
// Appends the head's link to it.
void AppendWholeDocumentLink(std::string& out);

// Appends a generated document's start, up to its <body>: its title, its style sheet, the link
// to the sheet above and a policy that lets nothing in the book run a script or frame another
// page.
void AppendDocumentStart(std::string& out, std::string_view title, std::string_view style,
                         std::string_view htmlAttributes = {});

} // namespace BookText
