// Fuzz target: a Kindle book, read through libmobi and made into the served document.

#include "formats/ServedBook.h"

#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.push_back('\0'); // fmemopen takes no empty buffer; the file is read up to its size
    FILE* file = fmemopen(bytes.data(), size > 0 ? size : 1, "rb");
    if (!file)
        return 0;
    if (const auto book = CServedBook::OpenMobi(file)) {
        book->Entry("resource00000.jpg");
        book->Entry("flow00001.css");
    }
    fclose(file);
    return 0;
}
