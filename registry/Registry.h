#pragma once
// The registry store: registry objects naming a root, and the typed operations
// through which every setting and every book's reading state is read and written.
// Each operation opens the key it needs, does one job and closes the key again;
// none throws, and a read always leaves the caller's default in its output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class RegRoot { CurrentUser, LocalMachine };

// A Windows RECT: left, top, right, bottom.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The program's own key under HKEY_CURRENT_USER.
inline constexpr std::string_view kProgramKey = "Software\\Quorvane\\Folionex";

class CGenericRegistryObject {
public:
    explicit CGenericRegistryObject(RegRoot root) : m_root(root) {}
    virtual ~CGenericRegistryObject() = default;
    CGenericRegistryObject(const CGenericRegistryObject&) = default;
    CGenericRegistryObject& operator=(const CGenericRegistryObject&) = default;

    RegRoot RootKey() const { return m_root; }

private:
    RegRoot m_root;
};

class CCurrentUserRegistryObject : public CGenericRegistryObject {
public:
    CCurrentUserRegistryObject() : CGenericRegistryObject(RegRoot::CurrentUser) {}
};

class CLocalMachineRegistryObject : public CGenericRegistryObject {
public:
    CLocalMachineRegistryObject() : CGenericRegistryObject(RegRoot::LocalMachine) {}
};

bool RegistryReadDword(RegRoot root, std::string_view subkey, std::string_view name,
                       std::int32_t& out, std::int32_t defaultValue);
bool RegistryWriteDword(const CGenericRegistryObject& reg, std::string_view subkey,
                        std::string_view name, std::int32_t value);
bool RegistryReadRect(RegRoot root, std::string_view subkey, std::string_view baseName,
                      Rect& out, const Rect& defaultRect);
bool RegistryWriteRect(RegRoot root, std::string_view subkey, std::string_view baseName,
                       const Rect& rc);
bool RegistryReadValue(const CGenericRegistryObject& reg, std::string_view subkey,
                       std::string_view name, void* buffer, std::size_t bufferSize,
                       std::size_t& storedLength);
bool RegistryWriteBinary(const CGenericRegistryObject& reg, std::string_view subkey,
                         std::string_view name, const void* data, std::size_t size);
// REG_SZ, stored with its terminating NUL (book titles and authors, the logon entry).
bool RegistryWriteString(const CGenericRegistryObject& reg, std::string_view subkey,
                         std::string_view name, std::string_view text);
