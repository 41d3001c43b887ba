// "FrameSet" is read back from the store, which a user or a damaged file can fill with anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "controls/core/WindowPlacement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto placement = DecodeWindowPlacement(data, size);
    if (!placement)
        return 0;
    // A record that reads as valid is written back byte for byte.
    const auto encoded = EncodeWindowPlacement(*placement);
    if (encoded.size() != size || std::memcmp(encoded.data(), data, size) != 0)
        std::abort();
    return 0;
}
