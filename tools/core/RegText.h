#pragma once
// The text forms folionex-reg reads and writes: key names, typed data on the command line,
// the lines of a query, and .reg files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Hive.h"

// "HKCU\Software\..." or "HKEY_CURRENT_USER\Software\..." (also HKLM, HKEY_LOCAL_MACHINE, and
// a root alone); the path must be a valid key path.
bool ParseKeyName(std::string_view text, RegRoot& root, std::string& path);
// The full name: HKEY_CURRENT_USER\path.
std::string FullKeyName(RegRoot root, std::string_view path);

// "REG_SZ", "REG_DWORD", "REG_BINARY" in any case.
bool ParseTypeName(std::string_view text, std::uint32_t& type);
std::string TypeName(std::uint32_t type);
// Data as given to add /d: text for REG_SZ (stored with its NUL), decimal or 0x hex for
// REG_DWORD, hex digits for REG_BINARY.
bool ParseData(std::uint32_t type, std::string_view text, std::vector<std::uint8_t>& data);
// "    name    TYPE    data", the default value named "(Default)".
std::string QueryLine(std::string_view name, const HiveValue& value);

struct RegFileValue {
    std::string name;
    bool remove = false; // "name"=-
    HiveValue value;
};

struct RegFileKey {
    RegRoot root = RegRoot::CurrentUser;
    std::string path;
    bool remove = false; // [-key]
    std::vector<RegFileValue> values;
};

std::string FormatRegFile(const std::vector<RegFileKey>& keys);
// Reads a whole file; on failure error tells the line and what is wrong there.
bool ParseRegFile(std::string_view text, std::vector<RegFileKey>& keys, std::string& error);
