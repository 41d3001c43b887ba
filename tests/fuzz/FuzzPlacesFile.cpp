// Another computer's places file, as it arrives through the shared folder: read, and each place
// written back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/SharedPlaces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string why;
    const std::optional<PlacesFile> file = ParsePlacesFile(std::string_view(reinterpret_cast<const char*>(data), size), why);
    if (!file)
        return 0;
    const std::string again = FormatPlacesFile({file->computerId, "x"}, file->writeToken, file->places);
    const std::optional<PlacesFile> reread = ParsePlacesFile(again, why);
    if (!reread || reread->places.size() != file->places.size() || reread->refusedLines != 0)
        std::abort();
    return 0;
}
