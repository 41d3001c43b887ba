#pragma once
// A hive in one SQLite file, shared safely with other processes: WAL with synchronous=NORMAL,
// a busy timeout, and BEGIN IMMEDIATE for every write.
//
// Tables:
//   keys(id INTEGER PRIMARY KEY, parent -> keys.id, path TEXT UNIQUE COLLATE NOCASE)
//       one row per key, its full path spelled as created; the root is id 0 with path ''.
//   vals(key -> keys.id, name TEXT COLLATE NOCASE, type INTEGER, data BLOB), key (key, name)
//       one row per value, data byte-exact.

#include <memory>
#include <string>

#include "platform/core/UserFiles.h"
#include "registry/Hive.h"

inline constexpr int kHiveBusyTimeoutMs = 3000;

class CSqliteHive : public CHive {
public:
    // Nothing is opened until the first operation; a write creates the folder and the file
    // with the given access.
    CSqliteHive(std::string path, FileAccess access);
    ~CSqliteHive() override;
    CSqliteHive(const CSqliteHive&) = delete;
    CSqliteHive& operator=(const CSqliteHive&) = delete;

    const std::string& Path() const { return m_path; }

    std::unique_ptr<CHiveKey> OpenKey(std::string_view path) override;
    std::unique_ptr<CHiveKey> CreateKey(std::string_view path) override;
    bool ReadKey(std::string_view path, std::vector<std::pair<std::string, HiveValue>>& values) override;
    bool DeleteKey(std::string_view path) override;
    bool DeleteTree(std::string_view path) override;
    bool BeginWrite() override;
    bool CommitWrite() override;
    void RollbackWrite() override;
    bool BeginRead() override;
    void EndRead() override;

    struct Connection;

private:
    std::shared_ptr<Connection> Connect(bool create);
    bool PrepareFile() const;

    std::string m_path;
    FileAccess m_access;
    std::shared_ptr<Connection> m_connection;
};

// The hive file of a root: $XDG_CONFIG_HOME/Folionex/user.hive (XDG_CONFIG_HOME defaulting
// to ~/.config) or /etc/folionex/machine.hive.
std::string HivePath(RegRoot root);
// This thread's hive for a root, reopened when the root's file path has changed.
CHive& HiveFor(RegRoot root);
// A hive object of the caller's own for a root's file, closed when it goes.
std::unique_ptr<CHive> MakeHive(RegRoot root);
