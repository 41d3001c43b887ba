/*
 * Connects the table of declared values to the registry functions: each read or write takes its
 * name and default from the table entry. Program values go straight to the program key, while a
 * book's values come from a snapshot and are queued in a batch, so nothing queued is stored until
 * the batch's Write. The same table is also turned into words for listings.
 */
#include "registry/ProgramValues.h"

#include <algorithm>
#include <type_traits>

#include "registry/Hive.h"

namespace {

std::string KeyText(ValueKey key)
{
    std::string text = "HKCU\\" + std::string(kProgramKey);
    if (key == ValueKey::Book)
        text += "\\Books\\<volume>\\<file>";
    return text;
}

template <ValueKey Key, class T>
ValueDescription Describe(const StoredValue<Key, T>& value)
{
    ValueDescription description{std::string(value.name), KeyText(Key), {}, {}, std::string(value.owner)};
    if constexpr (std::is_same_v<T, std::int32_t>) {
        description.type = "REG_DWORD";
        description.fallback = std::to_string(value.fallback);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        description.type = "REG_SZ";
        description.fallback = value.fallback.empty() ? "(none)" : std::string(value.fallback);
    } else if constexpr (std::is_same_v<T, Rect>) {
        description.type = "REG_DWORD x4 (.X .Y .CX .CY)";
        const Rect& rc = value.fallback;
        // These are edges, while the registry holds .CX and .CY as width and height: a rectangle
        // of -1 on all four edges is stored as -1, -1, 0, 0.
        description.fallback = "left " + std::to_string(rc.left) + ", top " + std::to_string(rc.top) + ", right " + std::to_string(rc.right) + ", bottom " + std::to_string(rc.bottom);
    } else {
        // A value of a new type fails to compile here until it has a branch of its own.
        static_assert(std::is_same_v<T, BinaryData>);
        description.type = "REG_BINARY";
        description.fallback = "(none)";
    }
    return description;
}

} // namespace

std::string BookKey(std::string_view relativePath)
{
    // An empty relativePath would leave a trailing backslash, which KeyPathProblem refuses.
    return std::string(kProgramKey) + "\\Books\\" + std::string(relativePath);
}

bool ReadValue(const CGenericRegistryObject& reg, const ProgramValue<std::int32_t>& value, std::int32_t& out)
{
    return RegistryReadDword(reg.RootKey(), kProgramKey, value.name, out, value.fallback);
}

bool ReadValue(const CGenericRegistryObject& reg, const ProgramValue<std::string_view>& value, std::string& out)
{
    out = value.fallback;
    std::size_t stored = 0;
    // A call without a buffer only asks for the length; a missing or empty value gives 0 and keeps
    // the default.
    if (!RegistryReadValue(reg, kProgramKey, value.name, nullptr, 0, stored))
        return false;
    if (stored == 0)
        return true;
    std::string buffer(stored, '\0');
    // A separate read of the key: a value that has shrunk since leaves zeros behind it, and one
    // that has grown is cut to the buffer.
    if (!RegistryReadValue(reg, kProgramKey, value.name, buffer.data(), buffer.size(), stored))
        return false;
    // The text is stored with its terminating NUL; anything after a NUL is not part of it.
    buffer.resize(std::min(buffer.find('\0'), buffer.size()));
    // An empty stored text leaves the default standing, unlike in the book overload below, where
    // it replaces the default.
    if (!buffer.empty())
        out = std::move(buffer);
    return true;
}

bool WriteValue(const CGenericRegistryObject& reg, const ProgramValue<std::int32_t>& value, std::int32_t number)
{
    return RegistryWriteDword(reg, kProgramKey, value.name, number);
}

bool WriteValue(const CGenericRegistryObject& reg, const ProgramValue<std::string_view>& value, std::string_view text)
{
    return RegistryWriteString(reg, kProgramKey, value.name, text);
}

bool ReadValue(const CRegistrySnapshot& book, const BookValue<std::int32_t>& value, std::int32_t& out)
{
    return RegistryReadDword(book, value.name, out, value.fallback);
}

bool ReadValue(const CRegistrySnapshot& book, const BookValue<Rect>& value, Rect& out)
{
    // Fields are filled in order until one is missing, so a false result can mix stored and
    // default edges: with only .X stored as 100, out is 100, -1, -1, -1 for kWindowRect.
    return RegistryReadRect(book, value.name, out, value.fallback);
}

bool ReadValue(const CRegistrySnapshot& book, const BookValue<std::string_view>& value, std::string& out)
{
    out = value.fallback;
    if (!book.IsOpen())
        return false;
    const HiveValue* stored = book.Find(value.name);
    // A missing value or one of another type still counts as read, with the default in out; only a
    // snapshot that is not open gives false.
    if (!stored || stored->type != kRegSz)
        return true;
    // The text is stored with its terminating NUL; anything after a NUL is not part of it.
    const std::string text(stored->data.begin(), stored->data.end());
    out = text.substr(0, text.find('\0'));
    return true;
}

void AddValue(CRegistryBatch& batch, const BookValue<std::int32_t>& value, std::int32_t number)
{
    batch.AddDword(value.name, number);
}

void AddValue(CRegistryBatch& batch, const BookValue<std::string_view>& value, std::string_view text)
{
    batch.AddString(value.name, text);
}

void AddValue(CRegistryBatch& batch, const BookValue<Rect>& value, const Rect& rc)
{
    batch.AddRect(value.name, rc);
}

std::vector<ValueDescription> DescribeProgramValues()
{
    std::vector<ValueDescription> descriptions;
    // The lambda is generic because each entry points to a StoredValue of its own key and type,
    // from which Describe deduces both.
    for (const AnyStoredValue& value : kProgramValues)
        descriptions.push_back(std::visit([](const auto* entry) { return Describe(*entry); }, value));
    return descriptions;
}
