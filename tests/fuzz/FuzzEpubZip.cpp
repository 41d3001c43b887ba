// Fuzz target: a whole EPUB file as the reader opens it, zip and all, and its entries as the
// engine asks for them.

#include "formats/ServedBook.h"
#include "formats/ZipBook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small limits keep each run short; the checks are the same.
    const ZipLimits limits{1u << 20, 200, 8u << 20};
    const auto book = CServedBook::OpenEpub(CZipBook::OpenMemory(data, size, limits));
    if (book) {
        for (const char* name : {"OEBPS/styles/one.css", "OEBPS/images/pic.png", "../../etc/passwd", "mimetype"})
            book->Entry(name);
    }
    return 0;
}
