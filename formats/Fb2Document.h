#pragma once
// A FictionBook (FB2) as one HTML document: its bodies in order with the notes bodies last,
// sections, titles as headings, epigraphs, poems, citations and tables, links to notes kept
// as links inside the document, and the pictures the book carries (base64 in its <binary>
// elements) decoded, sized from their headers and served beside the document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BookPicture {
    std::string mimeType;
    std::string bytes;
};

struct Fb2Book {
    std::string document;
    // By number: picture n is served at BookPath::PicturePath(n).
    std::vector<BookPicture> pictures;
};

// The book from its XML (its declared encoding heeded). title stands where the book names
// none. Nothing when the XML is not well-formed, it is not a FictionBook, its tree would be
// too large to hold or the document too large to make. Pictures that cannot be decoded or
// sized, or are too large, are left out. Safe to call on any thread.
std::optional<Fb2Book> ReadFb2Book(std::string_view xml, std::string_view title);
