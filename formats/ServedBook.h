#pragma once
// A book the web engine cannot open by itself, held open while it is read: an EPUB (its zip
// stays open; entries are read when asked for) or a plain-text file. It answers the
// engine's requests for the generated document and for the files of the book.

#include "formats/BookContents.h"
#include "formats/BookFormat.h"
#include "formats/EpubPackage.h"
#include "formats/ZipBook.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ServedReply {
    std::string mimeType;
    std::string body;
};

class CServedBook {
public:
    // The file as the format FormatOfFile gave it (an EPUB or a text). Nothing when the book
    // is refused: another format, not readable, a damaged or oversized zip, no package,
    // nothing in its reading order that can be shown, or a text over the limit.
    static std::unique_ptr<CServedBook> Open(const std::string& path, BookFormat format);
    // An EPUB held in memory (the bytes must outlive the object).
    static std::unique_ptr<CServedBook> OpenEpub(std::unique_ptr<CZipBook> zip);
    static std::unique_ptr<CServedBook> OpenText(std::string_view bytes, std::string_view title);

    const std::string& Document() const { return m_document; }
    // An EPUB's own contents, each target an id of the document; none for a text book or an
    // EPUB that lists none.
    const std::vector<ContentsEntry>& Contents() const { return m_contents; }

    // A file of the book by its entry name (URL path without the leading "/", decoded);
    // scope is the section a style sheet is asked for ("" for none). Nothing for a name that
    // is not a safe entry name or not in the book.
    std::optional<ServedReply> Entry(std::string_view name, std::string_view scope) const;

private:
    CServedBook() = default;
    std::string MimeTypeOf(std::string_view name) const;

    std::unique_ptr<CZipBook> m_zip;
    EpubPackage m_package;
    std::string m_document;
    std::vector<ContentsEntry> m_contents;
};
