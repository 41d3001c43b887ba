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
// Appends a generated document's start, up to its <body>: its title, its style sheet and a
// policy that lets nothing in the book run a script or frame another page.
void AppendDocumentStart(std::string& out, std::string_view title, std::string_view style,
                         std::string_view htmlAttributes = {});

} // namespace BookText
