#pragma once
// A DjVu book (one page or many, bundled in one file) read through DjVuLibre: its pages'
// sizes, each page drawn at a size asked for, and the words of its text layer. The file is
// read whole into memory and handed to the decoder: a document that names other files (an
// indirect one) gets nothing of them, so no path outside the book is ever read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ddjvu_context_s;
struct ddjvu_document_s;

// Books larger than this, or with more pages, are refused before they are decoded.
constexpr std::uint64_t kMaxDjvuBytes = 512ull << 20;
constexpr int kMaxDjvuPages = 10000;

struct DjvuPageSize {
    int width = 0; // pixels at the page's own resolution
    int height = 0;
    int dpi = 0;
};

// A word of the text layer, in the page's pixels from its top left corner.
struct DjvuWord {
    std::string text; // UTF-8
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CDjvuDocument {
public:
    ~CDjvuDocument();
    CDjvuDocument(const CDjvuDocument&) = delete;
    CDjvuDocument& operator=(const CDjvuDocument&) = delete;

    // Nothing when the file cannot be read, is over the limits, or is no DjVu document the
    // decoder can read with every page's size known.
    static std::unique_ptr<CDjvuDocument> Open(const std::string& path);

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    const DjvuPageSize& PageSize(int page) const { return m_pages[static_cast<std::size_t>(page)]; }

    // The page drawn whole at width x height: 3 bytes a pixel (red, green, blue), rows from
    // the top. Empty when the page cannot be decoded, or the picture would take more than
    // maxBytes.
    std::vector<unsigned char> Render(int page, int width, int height, std::uint64_t maxBytes);

    // The words of the page's text layer, in reading order; none where it has no text.
    std::vector<DjvuWord> Words(int page);

private:
    CDjvuDocument() = default;
    // Handles the decoder's messages, first waiting for one when wait is set.
    void HandleMessages(bool wait);

    std::string m_bytes; // the file, which the decoder reads from
    ddjvu_context_s* m_context = nullptr;
    ddjvu_document_s* m_document = nullptr;
    std::vector<DjvuPageSize> m_pages;
};
