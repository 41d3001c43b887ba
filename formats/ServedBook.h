#pragma once
// A book the web engine cannot open by itself, held open while it is read: an EPUB (its zip
// stays open; entries are read when asked for), a Kindle book (its files held in memory), a
// plain-text file, a FictionBook (its pictures decoded and held) or a comic book archive (its
// pages read from it when asked for). It answers the engine's requests for the generated
// document and for the files of the book.

#include "formats/ArchiveBook.h"
#include "formats/BookContents.h"
#include "formats/BookFormat.h"
#include "formats/Fb2Document.h"
#include "formats/EpubPackage.h"
#include "formats/ZipBook.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ServedReply {
    std::string mimeType;
    std::string body;
};

class CServedBook {
public:
    // The file as the format FormatOfFile gave it (an EPUB, a Kindle book, a text, a
    // FictionBook, alone or as the one .fb2 file of a zip, or a comic). Nothing when the book is
    // refused: another format, not readable, a damaged or oversized archive or Kindle book, one
    // locked by DRM, no package, nothing in its reading order that can be shown, a text over the
    // limit, or a comic with no picture.
    static std::unique_ptr<CServedBook> Open(const std::string& path, BookFormat format);
    // An EPUB held in memory (the bytes must outlive the object).
    static std::unique_ptr<CServedBook> OpenEpub(std::unique_ptr<CZipBook> zip);
    // A Kindle book read from the start of file (ReadMobiBook).
    static std::unique_ptr<CServedBook> OpenMobi(std::FILE* file);
    static std::unique_ptr<CServedBook> OpenText(std::string_view bytes, std::string_view title);
    static std::unique_ptr<CServedBook> OpenFb2(std::string_view bytes, std::string_view title);
    static std::unique_ptr<CServedBook> OpenComic(std::unique_ptr<CArchiveBook> archive, std::string_view title);

    const std::string& Document() const { return m_document; }
    // An EPUB's own contents, each target an id of the document; none for a text book or an
    // EPUB that lists none.
    const std::vector<ContentsEntry>& Contents() const { return m_contents; }

    // A file of the book by its entry name (URL path without the leading "/", decoded).
    // Nothing for a name that is not a safe entry name or not in the book, nor for a picture
    // too large to draw (PictureHeader.h). A FictionBook's picture, or a comic's page, number n is named
    // BookPath::PicturePath(n).
    std::optional<ServedReply> Entry(std::string_view name) const;

private:
    CServedBook() = default;
    std::string MimeTypeOf(std::string_view name) const;
    // A FictionBook's picture or a comic's page by its number.
    std::optional<ServedReply> Picture(std::size_t n) const;

    std::optional<std::string> Read(std::string_view name) const;

    std::unique_ptr<CZipBook> m_zip;
    std::unordered_map<std::string, std::string> m_files; // a book read whole into memory
    EpubPackage m_package;
    std::string m_document;
    std::vector<BookPicture> m_pictures; // a FictionBook's
    std::unique_ptr<CArchiveBook> m_archive; // a comic's, with its pages in order
    std::vector<const ArchiveEntry*> m_pages;
    std::vector<ContentsEntry> m_contents;
};
