// Fuzz target: a FictionBook's XML made into its document and pictures.

#include "formats/Fb2Document.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReadFb2Book(std::string_view(reinterpret_cast<const char*>(data), size), "Title");
    return 0;
}
