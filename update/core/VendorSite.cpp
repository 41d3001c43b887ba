/*
 * Reads the vendor's web server and mail address from the current user's values and builds page
 * addresses on the former.
 */
#include "update/core/VendorSite.h"

#include "registry/ProgramValues.h"

std::string VendorSite()
{
    std::string site;
    ReadValue(CCurrentUserRegistryObject(), kVendorSite, site);
    // A value of slashes alone ends up empty and gives the default.
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site.empty() ? std::string(kVendorSite.fallback) : site;
}

std::string SupportMail()
{
    std::string mail;
    ReadValue(CCurrentUserRegistryObject(), kSupportMail, mail);
    return mail;
}

std::string VendorAddress(std::string_view path)
{
    return VendorSite() + std::string(path);
}
