// A book's anchor may come from another computer's file: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/ContentAnchor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto anchor = ParseAnchor(text);
    if (!anchor)
        return 0;
    // What was read writes back as one short line, shortened at most once: written again, it
    // stays as it is.
    const std::string written = FormatAnchor(*anchor);
    if (written.size() > kMaxAnchorBytes)
        std::abort();
    for (const char c : written) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
    }
    if (written.empty())
        return 0;
    const auto again = ParseAnchor(written);
    if (!again || FormatAnchor(*again) != written)
        std::abort();
    return 0;
}
