#pragma once
// Small text helpers that the book readers share: white space as HTML and CSS count it, and
// UTF-8 output.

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

} // namespace BookText
