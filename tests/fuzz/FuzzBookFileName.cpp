// Book file names come straight from the disk: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/BookRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const BookName book = SplitBookFileName(name);
    // Author and title are cut from the name, so neither can be longer than it.
    if (book.author.size() > size || book.title.size() > size)
        std::abort();
    IsStorableKeyComponent(name);
    return 0;
}
