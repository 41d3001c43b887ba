#pragma once
// A plain-text book as a page: its paragraphs (blank-line separated) set like the sample
// books, short lines kept where a paragraph looks like verse.

#include <string>
#include <string_view>

// The text as UTF-8: UTF-8 (with or without its byte-order mark), UTF-16 with a byte-order
// mark, or else Windows-1252, the superset of Latin-1 that old text files mostly are.
// Sequences that cannot be decoded become U+FFFD.
std::string DecodeTextBook(std::string_view bytes);

// The page for UTF-8 text, with title as the document's title.
std::string BuildTextBookPage(std::string_view text, std::string_view title);
