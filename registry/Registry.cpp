#include "registry/Registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "registry/Hive.h"

namespace {

std::span<const std::uint8_t> Bytes(const void* data, std::size_t size)
{
    return {static_cast<const std::uint8_t*>(data), size};
}

std::array<std::uint8_t, 4> DwordBytes(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// A REG_DWORD is exactly four little-endian bytes; anything else is unreadable as a number.
bool DwordFromBytes(const std::vector<std::uint8_t>& data, std::int32_t& out)
{
    if (data.size() != 4)
        return false;
    out = static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                    std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
    return true;
}

// The C library's decimal conversion of a 32-bit long: leading white space, an optional sign,
// digits up to the first non-digit (text without digits gives 0); out of range clamps.
std::int32_t DecimalFromText(const std::vector<std::uint8_t>& data)
{
    std::size_t i = 0;
    const auto at = [&](std::size_t n) { return n < data.size() ? static_cast<char>(data[n]) : '\0'; };
    while (std::string_view(" \t\n\v\f\r").find(at(i)) != std::string_view::npos)
        ++i;
    const bool negative = at(i) == '-';
    if (at(i) == '-' || at(i) == '+')
        ++i;
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; at(i) >= '0' && at(i) <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + (at(i) - '0'), kLimit);
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Wrapping(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

constexpr std::array<const char*, 4> kRectSuffixes = {".X", ".Y", ".CX", ".CY"};

// The longest of the four names decides whether the base name fits.
bool IsValidRectName(std::string_view baseName)
{
    return IsValidValueName(std::string(baseName) + ".CX");
}

bool WriteValue(const CGenericRegistryObject& reg, std::string_view subkey, std::string_view name,
                std::uint32_t type, std::span<const std::uint8_t> data)
{
    if (!IsValidValueName(name))
        return false;
    const auto key = HiveFor(reg.RootKey()).CreateKey(subkey);
    return key && key->SetValue(name, type, data);
}

} // namespace

bool RegistryReadDword(RegRoot root, std::string_view subkey, std::string_view name, std::int32_t& out,
                       std::int32_t defaultValue)
{
    out = defaultValue;
    if (!IsValidValueName(name))
        return false;
    const auto key = HiveFor(root).OpenKey(subkey);
    if (!key)
        return false;
    HiveValue value;
    if (key->QueryValue(name, value)) {
        if (value.type == kRegDword)
            DwordFromBytes(value.data, out);
        else if (value.type == kRegSz)
            out = DecimalFromText(value.data);
    }
    return true;
}

bool RegistryWriteDword(const CGenericRegistryObject& reg, std::string_view subkey, std::string_view name,
                        std::int32_t value)
{
    return WriteValue(reg, subkey, name, kRegDword, DwordBytes(value));
}

bool RegistryReadRect(RegRoot root, std::string_view subkey, std::string_view baseName, Rect& out,
                      const Rect& defaultRect)
{
    out = defaultRect;
    if (!IsValidRectName(baseName))
        return false;
    const auto key = HiveFor(root).OpenKey(subkey);
    if (!key)
        return false;
    std::array<std::int32_t, 4> numbers{};
    for (std::size_t i = 0; i < kRectSuffixes.size(); ++i) {
        HiveValue value;
        if (!key->QueryValue(std::string(baseName) + kRectSuffixes[i], value) || value.type != kRegDword ||
            !DwordFromBytes(value.data, numbers[i]))
            return false;
        switch (i) {
        case 0: out.left = numbers[0]; break;
        case 1: out.top = numbers[1]; break;
        case 2: out.right = Wrapping(std::int64_t{out.left} + numbers[2]); break;
        case 3: out.bottom = Wrapping(std::int64_t{out.top} + numbers[3]); break;
        }
    }
    return true;
}

bool RegistryWriteRect(RegRoot root, std::string_view subkey, std::string_view baseName, const Rect& rc)
{
    if (!IsValidRectName(baseName))
        return false;
    const auto key = HiveFor(root).CreateKey(subkey);
    if (!key)
        return false;
    const std::array<std::int32_t, 4> numbers = {rc.left, rc.top, Wrapping(std::int64_t{rc.right} - rc.left),
                                                 Wrapping(std::int64_t{rc.bottom} - rc.top)};
    bool lastSet = false;
    for (std::size_t i = 0; i < kRectSuffixes.size(); ++i)
        lastSet = key->SetValue(std::string(baseName) + kRectSuffixes[i], kRegDword, DwordBytes(numbers[i]));
    return lastSet;
}

bool RegistryReadValue(const CGenericRegistryObject& reg, std::string_view subkey, std::string_view name,
                       void* buffer, std::size_t bufferSize, std::size_t& storedLength)
{
    storedLength = 0;
    if (bufferSize > 0)
        std::memset(buffer, 0, bufferSize);
    if (!IsValidValueName(name))
        return false;
    const auto key = HiveFor(reg.RootKey()).OpenKey(subkey);
    if (!key)
        return false;
    HiveValue value;
    if (!key->QueryValue(name, value) || value.data.empty())
        return true;
    storedLength = value.data.size();
    if (value.type != kRegSz && value.type != kRegBinary)
        return false;
    if (bufferSize > 0)
        std::memcpy(buffer, value.data.data(), std::min(bufferSize, value.data.size()));
    return true;
}

bool RegistryWriteBinary(const CGenericRegistryObject& reg, std::string_view subkey, std::string_view name,
                         const void* data, std::size_t size)
{
    return WriteValue(reg, subkey, name, kRegBinary, Bytes(data, size));
}

bool RegistryWriteString(const CGenericRegistryObject& reg, std::string_view subkey, std::string_view name,
                         std::string_view text)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return WriteValue(reg, subkey, name, kRegSz, data);
}
