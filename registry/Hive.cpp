#include "registry/Hive.h"

bool IsValidKeyPath(std::string_view path)
{
    if (path.empty())
        return true;
    for (;;) {
        const auto end = path.find('\\');
        const auto length = end == std::string_view::npos ? path.size() : end;
        if (length == 0 || length > kMaxKeyNameLength)
            return false;
        if (end == std::string_view::npos)
            return true;
        path.remove_prefix(end + 1);
        if (path.empty())
            return false;
    }
}

bool IsValidValueName(std::string_view name)
{
    return name.size() <= kMaxValueNameLength;
}
