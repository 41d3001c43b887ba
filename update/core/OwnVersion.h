#pragma once
// The program's own version: the build's version, standing in for the executable's
// version resource.

#include <string>
#include <string_view>

// The four dotted numbers the program was built with ("1.46.0.0").
std::string_view CompiledFileVersion();

// The own version as the user is shown it, by the rule of FileVersionText ("1.46"); empty
// when the compiled version is not four 16-bit numbers or is 0.0.0.0.
std::string ReadOwnFileVersion();

// The same rule for any four dotted numbers.
std::string FileVersionTextOf(std::string_view fourNumbers);
