// What the update server sends back is outside input: the version file's bytes go through the
// version comparison and into the question and the title as text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/core/DottedVersion.h"
#include "update/core/UpdateLocation.h"
#include "update/core/UpdateTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string server = ServerVersionText(std::string_view(reinterpret_cast<const char*>(data), size));
    const int ownFirst = CompareDottedVersions("1.46", server);
    const int serverFirst = CompareDottedVersions(server, "1.46");
    // Either the server's text is malformed both ways, or the two orders agree.
    if ((ownFirst == -22) != (serverFirst == -21))
        std::abort();
    if (ownFirst != -22 && (ownFirst != -serverFirst || CompareDottedVersions(server, server) != 0))
        std::abort();
    // The text goes in as text: the question holds at most its first five characters.
    if (UpdateQuestion(server).size() > UpdateQuestion("").size() + 5)
        std::abort();
    LibraryTitle("1.46", server);
    return 0;
}
