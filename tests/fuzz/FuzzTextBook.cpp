// Fuzz target: a plain-text book, decoded and set as a page.

#include "formats/TextBook.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    BuildTextBookPage(DecodeTextBook(bytes), "Title");
    return 0;
}
