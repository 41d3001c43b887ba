// A .reg file is outside input to folionex-reg import. Whatever parses must also survive the
// round trip through the writer: export then import gives back the same keys and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/core/RegText.h"

namespace {

bool SameValue(const RegFileValue& a, const RegFileValue& b)
{
    return a.name == b.name && a.remove == b.remove
           && (a.remove || (a.value.type == b.value.type && a.value.data == b.value.data));
}

bool SameKeys(const std::vector<RegFileKey>& a, const std::vector<RegFileKey>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].root != b[i].root || a[i].path != b[i].path || a[i].remove != b[i].remove
            || a[i].values.size() != b[i].values.size())
            return false;
        for (std::size_t j = 0; j < a[i].values.size(); ++j)
            if (!SameValue(a[i].values[j], b[i].values[j]))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<RegFileKey> keys;
    std::string error;
    if (!ParseRegFile(std::string_view(reinterpret_cast<const char*>(data), size), keys, error))
        return 0;
    const std::string written = FormatRegFile(keys);
    std::vector<RegFileKey> again;
    if (!ParseRegFile(written, again, error) || !SameKeys(keys, again))
        std::abort();
    return 0;
}
