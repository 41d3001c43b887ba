#pragma once
// Where the vendor's pages live: every address of the vendor that the program opens or
// asks starts with this web server, so that a test or a mirror can point it elsewhere.

#include <string>
#include <string_view>

// The web server stored as "VendorSite" (REG_SZ under the program key), without trailing
// slashes; the default when nothing usable is stored.
std::string VendorSite();

// The vendor's support e-mail address stored as "SupportMail" (REG_SZ under the program key);
// the default when nothing is stored.
std::string SupportMail();

// The address of `path` (starting with "/") on the vendor's web server.
std::string VendorAddress(std::string_view path);
