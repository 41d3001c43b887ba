// Fuzz target: a comic book archive (zip, tar, 7z or rar) listed, its pictures sized, its
// document made and its pages read as the engine asks for them.

#include "formats/ArchiveBook.h"
#include "formats/BookPath.h"
#include "formats/ServedBook.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small limits keep each run short; the checks are the same.
    const ZipLimits limits{1u << 20, 200, 8u << 20};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto book = CServedBook::OpenComic(CArchiveBook::OpenMemory(bytes, limits), "Title");
    if (book) {
        for (std::size_t page = 0; page < 3; ++page)
            book->Entry(BookPath::PicturePath(page));
    }
    return 0;
}
