#include "registry/Registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "registry/SqliteHive.h"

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
    out = static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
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

// A REG_SZ holds the text with its terminating NUL.
std::vector<std::uint8_t> StringBytes(std::string_view text)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

HiveValue DwordValue(const std::array<std::uint8_t, 4>& bytes)
{
    return {kRegDword, {bytes.begin(), bytes.end()}};
}

using NamedDword = std::pair<std::string, std::array<std::uint8_t, 4>>;

// The four REG_DWORD values that store a rectangle: left, top, width and height.
std::array<NamedDword, 4> RectValues(std::string_view baseName, const Rect& rc)
{
    const std::array<std::int32_t, 4> numbers = {rc.left, rc.top, Wrapping(std::int64_t{rc.right} - rc.left),
                                                 Wrapping(std::int64_t{rc.bottom} - rc.top)};
    std::array<NamedDword, 4> values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = {std::string(baseName) + kRectSuffixes[i], DwordBytes(numbers[i])};
    return values;
}

// The longest of the four names decides whether the base name fits.
bool IsValidRectName(std::string_view baseName)
{
    return IsValidValueName(std::string(baseName) + ".CX");
}

// The number a value gives: a REG_DWORD as it is, a REG_SZ through the decimal conversion.
// Any other type, an unreadable REG_DWORD, or no value at all leaves out as it was.
void ReadDwordFrom(const HiveValue* value, std::int32_t& out)
{
    if (!value)
        return;
    if (value->type == kRegDword)
        DwordFromBytes(value->data, out);
    else if (value->type == kRegSz)
        out = DecimalFromText(value->data);
}

// The rectangle from its four values, each found by find(name) as a pointer or null. Stops at
// the first that is missing or not a readable REG_DWORD, with the fields read so far set.
template <class Find>
bool ReadRectFrom(Find find, std::string_view baseName, Rect& out)
{
    std::array<std::int32_t, 4> numbers{};
    for (std::size_t i = 0; i < kRectSuffixes.size(); ++i) {
        const HiveValue* value = find(std::string(baseName) + kRectSuffixes[i]);
        if (!value || value->type != kRegDword || !DwordFromBytes(value->data, numbers[i]))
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

bool IsAsciiSameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The write scope open on a root of this thread, if any.
struct OpenScope {
    bool active = false;
    bool began = false; // the transaction was begun: it is ours to commit or undo
    bool failed = false; // a write failed, or the transaction could not be begun
};

OpenScope& ScopeOf(RegRoot root)
{
    thread_local std::array<OpenScope, 2> scopes;
    return scopes[root == RegRoot::CurrentUser ? 0 : 1];
}

// Within a failed scope nothing more is attempted: the scope will undo all of it anyway, and a
// transaction SQLite gave up on would otherwise let later writes land on their own.
bool ScopeFailed(RegRoot root)
{
    return ScopeOf(root).failed;
}

// Passes a write's result through, marking the root's open scope failed when it is false.
bool Noted(RegRoot root, bool written)
{
    if (!written && ScopeOf(root).active)
        ScopeOf(root).failed = true;
    return written;
}

bool WriteValue(RegRoot root, std::string_view subkey, std::string_view name, std::uint32_t type,
                std::span<const std::uint8_t> data)
{
    if (ScopeFailed(root))
        return false;
    if (!IsValidValueName(name))
        return Noted(root, false);
    const auto key = HiveFor(root).CreateKey(subkey);
    return Noted(root, key && key->SetValue(name, type, data));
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
    ReadDwordFrom(key->QueryValue(name, value) ? &value : nullptr, out);
    return true;
}

bool RegistryWriteDword(const CGenericRegistryObject& reg, std::string_view subkey, std::string_view name,
                        std::int32_t value)
{
    return WriteValue(reg.RootKey(), subkey, name, kRegDword, DwordBytes(value));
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
    HiveValue value;
    return ReadRectFrom([&](std::string_view name) { return key->QueryValue(name, value) ? &value : nullptr; },
                        baseName, out);
}

bool RegistryWriteRect(RegRoot root, std::string_view subkey, std::string_view baseName, const Rect& rc)
{
    if (ScopeFailed(root))
        return false;
    if (!IsValidRectName(baseName))
        return Noted(root, false);
    const auto key = HiveFor(root).CreateKey(subkey);
    if (!key)
        return Noted(root, false);
    bool allSet = true;
    bool lastSet = false;
    for (const auto& [name, data] : RectValues(baseName, rc)) {
        lastSet = key->SetValue(name, kRegDword, data);
        allSet = allSet && lastSet;
    }
    Noted(root, allSet);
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
    return WriteValue(reg.RootKey(), subkey, name, kRegBinary, Bytes(data, size));
}

bool RegistryWriteString(const CGenericRegistryObject& reg, std::string_view subkey, std::string_view name,
                         std::string_view text)
{
    return WriteValue(reg.RootKey(), subkey, name, kRegSz, StringBytes(text));
}

CRegistrySnapshot::CRegistrySnapshot(std::vector<std::pair<std::string, HiveValue>> values)
    : m_open(true)
    , m_values(std::move(values))
{
}

const HiveValue* CRegistrySnapshot::Find(std::string_view name) const
{
    for (const auto& [stored, value] : m_values)
        if (IsAsciiSameName(stored, name))
            return &value;
    return nullptr;
}

bool RegistryReadKey(RegRoot root, std::string_view subkey, CRegistrySnapshot& out)
{
    out = {};
    std::vector<std::pair<std::string, HiveValue>> values;
    if (!HiveFor(root).ReadKey(subkey, values))
        return false;
    out = CRegistrySnapshot(std::move(values));
    return true;
}

bool RegistryReadDword(const CRegistrySnapshot& key, std::string_view name, std::int32_t& out,
                       std::int32_t defaultValue)
{
    out = defaultValue;
    if (!IsValidValueName(name) || !key.IsOpen())
        return false;
    ReadDwordFrom(key.Find(name), out);
    return true;
}

bool RegistryReadRect(const CRegistrySnapshot& key, std::string_view baseName, Rect& out, const Rect& defaultRect)
{
    out = defaultRect;
    if (!IsValidRectName(baseName) || !key.IsOpen())
        return false;
    return ReadRectFrom([&](std::string_view name) { return key.Find(name); }, baseName, out);
}

CRegistryWriteScope::CRegistryWriteScope(RegRoot root)
    : m_root(root)
    , m_joined(ScopeOf(root).active)
{
    if (m_joined)
        return;
    const bool began = HiveFor(root).BeginWrite();
    ScopeOf(root) = {.active = true, .began = began, .failed = !began};
}

CRegistryWriteScope::~CRegistryWriteScope()
{
    End(false);
}

bool CRegistryWriteScope::Commit()
{
    return End(true);
}

bool CRegistryWriteScope::End(bool commit)
{
    if (std::exchange(m_ended, true))
        return false;
    OpenScope& scope = ScopeOf(m_root);
    if (m_joined) {
        scope.failed = scope.failed || !commit; // the outer scope decides, and lands all or nothing
        return !scope.failed;
    }
    const OpenScope ending = std::exchange(scope, {});
    if (!ending.began)
        return false;
    // CommitWrite undoes the transaction itself when the commit fails.
    if (commit && !ending.failed)
        return HiveFor(m_root).CommitWrite();
    HiveFor(m_root).RollbackWrite();
    return false;
}

CRegistryReadScope::CRegistryReadScope(RegRoot root)
    : m_root(root)
    , m_began(!ScopeOf(root).active && HiveFor(root).BeginRead())
{
}

CRegistryReadScope::~CRegistryReadScope()
{
    if (m_began)
        HiveFor(m_root).EndRead();
}

CRegistryBatch::CRegistryBatch(const CGenericRegistryObject& reg, std::string subkey)
    : m_root(reg.RootKey())
    , m_subkey(std::move(subkey))
{
}

void CRegistryBatch::AddDword(std::string_view name, std::int32_t value)
{
    m_values.emplace_back(name, DwordValue(DwordBytes(value)));
}

void CRegistryBatch::AddString(std::string_view name, std::string_view text)
{
    m_values.emplace_back(name, HiveValue{kRegSz, StringBytes(text)});
}

void CRegistryBatch::AddRect(std::string_view baseName, const Rect& rc)
{
    for (const auto& [name, data] : RectValues(baseName, rc))
        m_values.emplace_back(name, DwordValue(data));
}

bool CRegistryBatch::Write() const
{
    // One read sees the whole key at one moment, as an unchanged write sees its one value.
    // Inside a write scope the write lock is held already, and the read below is current.
    const bool locked = ScopeOf(m_root).active;
    CRegistrySnapshot stored;
    RegistryReadKey(m_root, m_subkey, stored);
    const auto holds = [&](const std::pair<std::string, HiveValue>& pending) {
        const HiveValue* found = stored.Find(pending.first);
        return found && *found == pending.second;
    };
    if (std::ranges::all_of(m_values, holds))
        return true;
    CRegistryWriteScope scope(m_root);
    // Read again under the write lock: another process may have written the key meanwhile.
    // What it holds then is what need not be written; the rest is written without a look
    // per value. The key is found, or made, once for all its values.
    if (!locked)
        RegistryReadKey(m_root, m_subkey, stored);
    const auto key = ScopeFailed(m_root) ? nullptr : HiveFor(m_root).CreateKey(m_subkey);
    if (std::ranges::none_of(m_values, holds)) {
        Noted(m_root, key && key->ReplaceValues(m_values)); // a new key, as for a book first listed
    } else {
        std::vector<std::pair<std::string, HiveValue>> changed;
        std::ranges::copy_if(m_values, std::back_inserter(changed), [&](const auto& pending) { return !holds(pending); });
        Noted(m_root, key && key->ReplaceValues(changed));
    }
    return scope.Commit();
}
