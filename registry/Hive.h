#pragma once
// The storage behind the registry operations: one hive per root, holding keys with typed values.
// A key handle is a small object; it is closed when it goes out of scope and is never kept
// between registry operations.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry/RegistryTypes.h"

// The Windows value types, with their Windows numbers.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// Windows' own limits, which the store keeps too.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxValueNameLength = 16383;

// A key path is at most 512 components of 1 to 255 characters, none of them NUL, joined by
// single backslashes; the empty path names the root itself.
bool IsValidKeyPath(std::string_view path);
// A value name has at most 16,383 characters and no NUL; the empty name is the key's default
// value.
bool IsValidValueName(std::string_view name);
// What is wrong with a key path or a value name, for a message; empty when nothing is.
std::string KeyPathProblem(std::string_view path);
std::string ValueNameProblem(std::string_view name);

class CHiveKey {
public:
    virtual ~CHiveKey() = default;

    // False when the value does not exist or cannot be read.
    virtual bool QueryValue(std::string_view name, HiveValue& out) = 0;
    // Skips the write when the key holds the value already.
    virtual bool SetValue(std::string_view name, std::uint32_t type,
                          std::span<const std::uint8_t> data)
        = 0;
    // Writes all of them without looking first, together: for a caller that knows the stored
    // values differ. False, with none written, when a name is not a valid value name.
    virtual bool ReplaceValues(std::span<const std::pair<std::string, HiveValue>> values) = 0;
    // False when the value does not exist or cannot be deleted.
    virtual bool DeleteValue(std::string_view name) = 0;
    // Names as stored, in case-insensitive order; false when the listing failed.
    virtual bool EnumSubKeys(std::vector<std::string>& names) = 0;
    virtual bool EnumValues(std::vector<std::pair<std::string, HiveValue>>& values) = 0;
};

class CHive {
public:
    virtual ~CHive() = default;

    // Opens an existing key for reading; null when it is missing or the hive cannot be read.
    // Never creates anything.
    virtual std::unique_ptr<CHiveKey> OpenKey(std::string_view path) = 0;
    // Opens a key for writing, creating it and any missing keys on its path.
    virtual std::unique_ptr<CHiveKey> CreateKey(std::string_view path) = 0;
    // Reads an existing key's values in one go, in no particular order; false when the key is
    // missing or the hive cannot be read. Never creates anything.
    virtual bool ReadKey(std::string_view path, std::vector<std::pair<std::string, HiveValue>>& values) = 0;
    // Deletes a key that has neither subkeys nor values.
    virtual bool DeleteKey(std::string_view path) = 0;
    // Deletes a key with all its values and subkeys, in time linear in their number, however
    // deep they nest; keys below it that no path can name (from before the limits) go too.
    virtual bool DeleteTree(std::string_view path) = 0;

    // The writes between BeginWrite and CommitWrite land together or, after RollbackWrite,
    // not at all.
    virtual bool BeginWrite() = 0;
    virtual bool CommitWrite() = 0;
    virtual void RollbackWrite() = 0;

    // The reads between BeginRead and EndRead see one state of the store and take its locks
    // once: many reads in a row (a listing of many books) are then much cheaper. True when a
    // read transaction was begun, which EndRead then ends; a write in between ends it first.
    virtual bool BeginRead() = 0;
    virtual void EndRead() = 0;
};
