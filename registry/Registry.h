#pragma once
// The registry store: registry objects naming a root, and the typed operations
// through which every setting and every book's reading state is read and written.
// Each operation opens the key it needs, does one job and closes the key again;
// none throws, and a read always leaves the caller's default in its output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry/RegistryTypes.h"

// The program's own key under HKEY_CURRENT_USER.
inline constexpr std::string_view kProgramKey = "Software\\Quorvane\\Folionex";

class CGenericRegistryObject {
public:
    explicit CGenericRegistryObject(RegRoot root)
        : m_root(root)
    {
    }
    virtual ~CGenericRegistryObject() = default;
    CGenericRegistryObject(const CGenericRegistryObject&) = default;
    CGenericRegistryObject& operator=(const CGenericRegistryObject&) = default;

    RegRoot RootKey() const { return m_root; }

private:
    RegRoot m_root;
};

class CCurrentUserRegistryObject : public CGenericRegistryObject {
public:
    CCurrentUserRegistryObject()
        : CGenericRegistryObject(RegRoot::CurrentUser)
    {
    }
};

class CLocalMachineRegistryObject : public CGenericRegistryObject {
public:
    CLocalMachineRegistryObject()
        : CGenericRegistryObject(RegRoot::LocalMachine)
    {
    }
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

// All values of one key as a single read of the store found them: a copy, so no key stays
// open and nothing outlives the caller's use. A caller that needs several values of one key
// (a book's record) reads the key once and takes them from here; the reads below follow the
// same rules as the reads above.
class CRegistrySnapshot {
public:
    // A key that could not be opened: every read from it fails and leaves its default.
    CRegistrySnapshot() = default;
    explicit CRegistrySnapshot(std::vector<std::pair<std::string, HiveValue>> values);

    bool IsOpen() const { return m_open; }
    // The value of that name, ASCII case ignored as in the store; null when there is none.
    const HiveValue* Find(std::string_view name) const;

private:
    bool m_open = false;
    std::vector<std::pair<std::string, HiveValue>> m_values;
};

// Opens the key, copies all its values in one read and closes it; false (and a snapshot that
// is not open) when the key cannot be opened.
bool RegistryReadKey(RegRoot root, std::string_view subkey, CRegistrySnapshot& out);
// RegistryReadDword and RegistryReadRect on a snapshot in place of root and subkey.
bool RegistryReadDword(const CRegistrySnapshot& key, std::string_view name, std::int32_t& out,
                       std::int32_t defaultValue);
bool RegistryReadRect(const CRegistrySnapshot& key, std::string_view baseName, Rect& out,
                      const Rect& defaultRect);

// Makes the typed writes to one root during its life land together, in one write transaction:
// all of them when Commit() succeeds; none when the transaction cannot be begun (another
// process holds the hive past the busy timeout), a write inside fails, or the scope ends
// without Commit(). Once a write has failed the later ones are not attempted and return false.
// Unchanged writes are still skipped. A scope opened inside another on the same root joins it:
// the outer one lands or drops the writes of both.
class CRegistryWriteScope {
public:
    explicit CRegistryWriteScope(RegRoot root);
    ~CRegistryWriteScope();
    CRegistryWriteScope(const CRegistryWriteScope&) = delete;
    CRegistryWriteScope& operator=(const CRegistryWriteScope&) = delete;

    // True when every write of the scope is stored (inside another scope: none has failed);
    // false when none is.
    bool Commit();

private:
    bool End(bool commit);

    RegRoot m_root;
    bool m_joined; // opened inside another scope on the root
    bool m_ended = false;
};

// Reads of a root that see one state of its store and take its locks once, for many reads in
// a row; a write in between ends it.
class CRegistryReadScope {
public:
    explicit CRegistryReadScope(RegRoot root);
    ~CRegistryReadScope();
    CRegistryReadScope(const CRegistryReadScope&) = delete;
    CRegistryReadScope& operator=(const CRegistryReadScope&) = delete;

private:
    RegRoot m_root;
    bool m_began;
};

// Values for one key, written together by Write(). One read of the key comes first: when it holds
// every value already, nothing is written and no write transaction is taken (as with any
// unchanged write); otherwise all of them are written in one CRegistryWriteScope, all or none.
// A batch holds only the values given to it: nothing read from the store outlives Write().
class CRegistryBatch {
public:
    CRegistryBatch(const CGenericRegistryObject& reg, std::string subkey);

    void AddDword(std::string_view name, std::int32_t value);
    // REG_SZ, with its terminating NUL, as RegistryWriteString stores it.
    void AddString(std::string_view name, std::string_view text);
    // The four values of RegistryWriteRect.
    void AddRect(std::string_view baseName, const Rect& rc);

    // True when the key holds every value afterwards.
    bool Write() const;

private:
    RegRoot m_root;
    std::string m_subkey;
    std::vector<std::pair<std::string, HiveValue>> m_values;
};
