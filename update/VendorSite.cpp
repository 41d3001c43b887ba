#include "update/VendorSite.h"

#include <algorithm>
#include <vector>

#include "registry/Registry.h"

namespace {

// A string value under the program key, up to its first NUL; empty when it is not stored.
std::string ReadStoredString(std::string_view valueName)
{
    const CCurrentUserRegistryObject reg;
    std::size_t stored = 0;
    if (!RegistryReadValue(reg, kProgramKey, valueName, nullptr, 0, stored) || stored == 0)
        return {};
    std::vector<char> buffer(stored);
    if (!RegistryReadValue(reg, kProgramKey, valueName, buffer.data(), buffer.size(), stored))
        return {};

    // The string is stored with its terminating NUL; anything after a NUL is not part of it.
    std::string text(buffer.data(), std::min(stored, buffer.size()));
    if (const auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return text;
}

} // namespace

std::string VendorSite()
{
    std::string site = ReadStoredString(kVendorSiteValue);
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site.empty() ? std::string(kDefaultVendorSite) : site;
}

std::string SupportMail()
{
    const std::string mail = ReadStoredString(kSupportMailValue);
    return mail.empty() ? std::string(kDefaultSupportMail) : mail;
}

std::string VendorAddress(std::string_view path)
{
    return VendorSite() + std::string(path);
}
