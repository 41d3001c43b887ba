/*
 * Decoding in DjVuLibre runs beside the caller and reports through a message queue, so each
 * request here is a loop: ask, and while the answer is not ready, wait for messages and ask again.
 * Open loads the file, feeds it to the decoder as one stream and records every page's size; Render
 * and Words then work on single pages by index. All waiting goes through HandleMessages, which
 * also answers the decoder's requests for further streams.
 */
#include "formats/DjvuDocument.h"

#include <libdjvu/ddjvuapi.h>
#include <libdjvu/miniexp.h>

#include <fstream>

namespace {

bool ReadWhole(const std::string& path, std::string& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A failed tellg gives -1 and is refused here along with an empty file. The limit is checked
    // before the buffer is allocated.
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxDjvuBytes)
        return false;
    file.seekg(0);
    out.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(file.read(out.data(), size));
}

// The words below a zone of the text layer: (type left bottom right top child...), where the
// children are zones or, for a word, its text. The layer counts from the bottom left.
void CollectWords(miniexp_t zone, int pageHeight, std::vector<DjvuWord>& words, int depth)
{
    constexpr int kMaxDepth = 16; // page, column, region, paragraph, line, word, characters
    if (!miniexp_consp(zone) || depth > kMaxDepth)
        return;
    int corners[4];
    miniexp_t rest = miniexp_cdr(zone);
    for (int& corner : corners) {
        if (!miniexp_numberp(miniexp_car(rest)))
            return;
        corner = miniexp_to_int(miniexp_car(rest));
        rest = miniexp_cdr(rest);
    }
    if (miniexp_stringp(miniexp_car(rest))) {
        // The vertical edges swap as the origin moves to the top: on a page 1000 high, a word with
        // left 100, bottom 850, right 300 and top 900 gets top 100 and bottom 150. The text is
        // copied into the DjvuWord, so it outlives the expression it came from.
        words.push_back(DjvuWord{miniexp_to_str(miniexp_car(rest)), corners[0], pageHeight - corners[3], corners[2],
                                 pageHeight - corners[1]});
        return;
    }
    for (; miniexp_consp(rest); rest = miniexp_cdr(rest))
        CollectWords(miniexp_car(rest), pageHeight, words, depth + 1);
}

} // namespace

// Open may give up at any step and destroy a half-built object, hence the null checks. The
// document goes before the context it was created in.
CDjvuDocument::~CDjvuDocument()
{
    if (m_document)
        ddjvu_document_release(m_document);
    if (m_context)
        ddjvu_context_release(m_context);
}

std::unique_ptr<CDjvuDocument> CDjvuDocument::Open(const std::string& path)
{
    std::unique_ptr<CDjvuDocument> book(new CDjvuDocument);
    if (!ReadWhole(path, book->m_bytes))
        return nullptr;
    book->m_context = ddjvu_context_create("folionex");
    book->m_document = book->m_context ? ddjvu_document_create(book->m_context, nullptr, 1) : nullptr;
    if (!book->m_document)
        return nullptr;
    // With no URL given at creation, the decoder expects its data through streams. Closing stream
    // 0 tells it that no more will come; without that it could wait for data forever.
    ddjvu_stream_write(book->m_document, 0, book->m_bytes.data(), book->m_bytes.size());
    ddjvu_stream_close(book->m_document, 0, 0);
    while (!ddjvu_document_decoding_done(book->m_document))
        book->HandleMessages(true);
    if (ddjvu_document_decoding_error(book->m_document))
        return nullptr;
    const int pages = ddjvu_document_get_pagenum(book->m_document);
    // Checked before the loop below, which asks for the size of every page.
    if (pages < 1 || pages > kMaxDjvuPages)
        return nullptr;
    for (int page = 0; page < pages; ++page) {
        ddjvu_pageinfo_t info;
        ddjvu_status_t status;
        // A status below DDJVU_JOB_OK means the answer is still on its way; those above it are
        // failures. One page without a usable size refuses the whole book, so m_pages has an entry
        // for every page number the other methods accept.
        while ((status = ddjvu_document_get_pageinfo(book->m_document, page, &info)) < DDJVU_JOB_OK)
            book->HandleMessages(true);
        if (status != DDJVU_JOB_OK || info.width < 1 || info.height < 1 || info.dpi < 1)
            return nullptr;
        book->m_pages.push_back(DjvuPageSize{info.width, info.height, info.dpi});
    }
    return book;
}

// Pass wait only while some job is unfinished, or the call can block with no message to come. The
// queue is emptied each time, and a message must not be used after its pop, so the stream number
// is read first.
void CDjvuDocument::HandleMessages(bool wait)
{
    if (wait)
        ddjvu_message_wait(m_context);
    while (const ddjvu_message_t* message = ddjvu_message_peek(m_context)) {
        // The file itself is stream 0, given whole at the start; any other file the
        // document names is refused.
        if (message->m_any.tag == DDJVU_NEWSTREAM && message->m_newstream.streamid != 0)
            ddjvu_stream_close(m_document, message->m_newstream.streamid, 1);
        ddjvu_message_pop(m_context);
    }
}

std::vector<unsigned char> CDjvuDocument::Render(int page, int width, int height, std::uint64_t maxBytes)
{
    // Signs are checked before the casts. The product is taken in 64 bits, where even two of the
    // largest ints times 3 still fit. A page of 1000 x 1400 needs 4,200,000 bytes.
    if (page < 0 || page >= PageCount() || width < 1 || height < 1
        || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3 > maxBytes)
        return {};
    ddjvu_page_t* decoded = ddjvu_page_create_by_pageno(m_document, page);
    if (!decoded)
        return {};
    while (!ddjvu_page_decoding_done(decoded))
        HandleMessages(true);
    std::vector<unsigned char> pixels;
    if (!ddjvu_page_decoding_error(decoded)) {
        // Upright as stored: the sizes and the text layer are those of the unturned page.
        ddjvu_page_set_rotation(decoded, DDJVU_ROTATE_0);
        ddjvu_format_t* format = ddjvu_format_create(DDJVU_FORMAT_RGB24, 0, nullptr);
        // The library's default is bottom to top, both for the rows in memory and for the y axis;
        // the two settings turn both over.
        ddjvu_format_set_row_order(format, 1);
        ddjvu_format_set_y_direction(format, 1);
        // Serves as both the page's scaled size and the part to draw, so the whole page is
        // rendered. Rows are width * 3 bytes, without padding.
        ddjvu_rect_t rect{0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height)};
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 255);
        // Nothing drawn (a page with no picture) leaves it white.
        ddjvu_page_render(decoded, DDJVU_RENDER_COLOR, &rect, &rect, format, static_cast<unsigned long>(width) * 3,
                          reinterpret_cast<char*>(pixels.data()));
        ddjvu_format_release(format);
    }
    ddjvu_page_release(decoded);
    return pixels;
}

std::vector<DjvuWord> CDjvuDocument::Words(int page)
{
    std::vector<DjvuWord> words;
    if (page < 0 || page >= PageCount())
        return words;
    miniexp_t text;
    // miniexp_dummy means the text is not decoded yet. A page without text gives an expression
    // that is no list, from which CollectWords takes nothing.
    while ((text = ddjvu_document_get_pagetext(m_document, page, "word")) == miniexp_dummy)
        HandleMessages(true);
    CollectWords(text, PageSize(page).height, words, 0);
    // Released only after the words have been copied out of it.
    ddjvu_miniexp_release(m_document, text);
    return words;
}
