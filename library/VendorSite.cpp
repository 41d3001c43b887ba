/*
 * Reads the site's base address from the registry, falling back to a built-in one, and puts paths
 * behind it as they are given.
 */
#include "library/VendorSite.h"

#include <algorithm>
#include <vector>

#include "registry/Registry.h"

std::string VendorSite()
{
    const CCurrentUserRegistryObject reg;
    std::size_t stored = 0;
    // This call passes no buffer and learns the size; the next one fills a buffer of that size.
    // The value may change in between, so the second call is checked too.
    if (!RegistryReadValue(reg, kProgramKey, kVendorSiteValue, nullptr, 0, stored) || stored == 0)
        return std::string(kDefaultVendorSite);
    std::vector<char> buffer(stored);
    if (!RegistryReadValue(reg, kProgramKey, kVendorSiteValue, buffer.data(), buffer.size(), stored))
        return std::string(kDefaultVendorSite);

    // The string is stored with its terminating NUL; anything after a NUL is not part of it.
    std::string site(buffer.data(), std::min(stored, buffer.size()));
    if (const auto end = site.find('\0'); end != std::string::npos)
        site.resize(end);
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    // A stored value of nothing but slashes is empty by now and counts as not set.
    return site.empty() ? std::string(kDefaultVendorSite) : site;
}

std::string VendorAddress(std::string_view path)
{
    return VendorSite() + std::string(path);
}
