#include "registry/SqliteHive.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include <sqlite3.h>

#include "platform/core/UserFiles.h"
#include "platform/core/UserFolders.h"

namespace {

enum Statement {
    kFindKey,
    kInsertKey,
    kGetValue,
    kSetValue,
    kDeleteValue,
    kListSubKeys,
    kListValues,
    kReadKey,
    kKeyInUse,
    kDeleteKeyRow,
    kDeleteTreeValues,
    kDeleteTreeKeys,
    kBegin,
    kBeginRead,
    kCommit,
    kRollback,
    kStatementCount
};

constexpr std::array<const char*, kStatementCount> kStatementSql = {
    "SELECT id, path FROM keys WHERE path = ?1",
    "INSERT INTO keys(parent, path) VALUES(?1, ?2)",
    "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2",
    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND name = ?2",
    "SELECT path FROM keys WHERE parent = ?1 ORDER BY path",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name",
    // One row without a value for a key that has none, no row for a missing key.
    "SELECT vals.name, vals.type, vals.data FROM keys LEFT JOIN vals ON vals.key = keys.id WHERE keys.path = ?1",
    "SELECT EXISTS(SELECT 1 FROM keys WHERE parent = ?1) OR EXISTS(SELECT 1 FROM vals WHERE key = ?1)",
    "DELETE FROM keys WHERE id = ?1",
    // A key and every key below it, found through the parent index: linear in their number.
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM vals WHERE key IN tree",
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM keys WHERE id IN tree",
    "BEGIN IMMEDIATE",
    "BEGIN DEFERRED",
    "COMMIT",
    "ROLLBACK",
};

constexpr int kSchemaVersion = 1;
constexpr const char* kSchema = "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES keys(id),"
                                " path TEXT NOT NULL UNIQUE COLLATE NOCASE);"
                                "CREATE INDEX keys_parent ON keys(parent);"
                                "CREATE TABLE vals(key INTEGER NOT NULL REFERENCES keys(id), name TEXT NOT NULL COLLATE NOCASE,"
                                " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
                                "INSERT INTO keys(id, parent, path) VALUES(0, NULL, '');"
                                "PRAGMA user_version = 1;";

// A prepared statement in use. Resetting it when done matters: a statement left mid-way keeps
// its read snapshot, which would hide other processes' writes and block checkpoints.
class CStatement {
public:
    explicit CStatement(sqlite3_stmt* statement)
        : m_statement(statement)
    {
    }
    ~CStatement() { sqlite3_reset(m_statement); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    CStatement& Bind(int index, sqlite3_int64 number)
    {
        m_ok = m_ok && sqlite3_bind_int64(m_statement, index, number) == SQLITE_OK;
        return *this;
    }
    CStatement& Bind(int index, std::string_view text)
    {
        m_ok = m_ok && sqlite3_bind_text64(m_statement, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
        return *this;
    }
    CStatement& Bind(int index, std::span<const std::uint8_t> bytes)
    {
        // A null pointer would bind NULL rather than an empty blob.
        static const std::uint8_t kNothing = 0;
        m_ok = m_ok && sqlite3_bind_blob64(m_statement, index, bytes.empty() ? &kNothing : bytes.data(), bytes.size(), SQLITE_STATIC) == SQLITE_OK;
        return *this;
    }
    int Step() { return m_ok ? sqlite3_step(m_statement) : SQLITE_MISUSE; }

    bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    sqlite3_int64 Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string Text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }
    std::vector<std::uint8_t> Blob(int column) const
    {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
        return bytes ? std::vector<std::uint8_t>(
                   bytes, bytes + sqlite3_column_bytes(m_statement, column))
                     : std::vector<std::uint8_t>();
    }

private:
    sqlite3_stmt* m_statement;
    bool m_ok = true;
};

bool IsCorruption(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

enum class OpenResult { Ok,
                        Corrupt,
                        Failed };

OpenResult Classify(int rc)
{
    return IsCorruption(rc) ? OpenResult::Corrupt : OpenResult::Failed;
}

std::string UtcTimestamp()
{
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Moves a damaged hive and its companion files aside under a name not yet taken; the
// companions must go too, or SQLite would replay an old journal into the fresh hive.
bool MoveAside(const std::string& path)
{
    const std::string stamp = path + ".corrupt-" + UtcTimestamp();
    std::string aside = stamp;
    for (int n = 2;; ++n) {
        const Move move = MoveWithoutReplacing(path, aside);
        if (move == Move::Done)
            break;
        if (move == Move::Failed)
            return false;
        aside = stamp + "-" + std::to_string(n);
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        MoveWithoutReplacing(path + suffix, aside + suffix);
    return true;
}

} // namespace

struct CSqliteHive::Connection {
    sqlite3* db = nullptr;
    std::array<sqlite3_stmt*, kStatementCount> statements{};
    bool reading = false; // a read transaction of BeginRead is open
    std::map<std::size_t, sqlite3_stmt*> setValues;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        for (sqlite3_stmt* statement : statements)
            sqlite3_finalize(statement);
        for (const auto& [count, statement] : setValues)
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    CStatement Use(Statement statement) { return CStatement(statements[statement]); }

    // The write of `count` values of one key in one statement, prepared once per count.
    CStatement UseSetValues(std::size_t count)
    {
        sqlite3_stmt*& statement = setValues[count];
        if (!statement) {
            std::string sql = "INSERT INTO vals(key, name, type, data) VALUES";
            for (std::size_t i = 0; i < count; ++i)
                sql += i == 0 ? "(?1, ?, ?, ?)" : ", (?1, ?, ?, ?)";
            sql += " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data";
            sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        }
        return CStatement(statement);
    }

    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    OpenResult Open(const std::string& path)
    {
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            return OpenResult::Failed;
        sqlite3_busy_timeout(db, kHiveBusyTimeoutMs);
        sqlite3_extended_result_codes(db, 1);
        // Checked before anything is written, so that a file moved aside is kept as it was found.
        if (const OpenResult checked = Check(); checked != OpenResult::Ok)
            return checked;
        if (const OpenResult ready = EnsureSchema(); ready != OpenResult::Ok)
            return ready;
        // A read-only file keeps its journal mode; only real errors count here. So does a new
        // file while another process converts it or holds it (the switch wants the file to
        // itself and does not wait): either mode works, and the file stays in WAL once it is.
        rc = Exec("PRAGMA journal_mode = WAL");
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            return Classify(rc);
        if ((rc = Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON")) != SQLITE_OK)
            return Classify(rc);
        for (int i = 0; i < kStatementCount; ++i) {
            if ((rc = sqlite3_prepare_v3(db, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT,
                                         &statements[i], nullptr))
                != SQLITE_OK)
                return Classify(rc);
        }
        return OpenResult::Ok;
    }

    OpenResult Check()
    {
        sqlite3_stmt* check = nullptr;
        // The quick check walks every page and record as the full one does, without matching
        // each index against its table: a third of the time, which a hive of a large library
        // would otherwise add to every start.
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc != SQLITE_OK)
            return Classify(rc);
        rc = sqlite3_step(check);
        const bool ok = rc == SQLITE_ROW && std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW)
            return Classify(rc);
        return ok ? OpenResult::Ok : OpenResult::Corrupt;
    }

    int UserVersion()
    {
        sqlite3_stmt* query = nullptr;
        int version = -1;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
            version = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
        return version;
    }

    bool IsEmpty()
    {
        sqlite3_stmt* query = nullptr;
        bool empty = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema LIMIT 1", -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_DONE;
        sqlite3_finalize(query);
        return empty;
    }

    // A new file gets the tables; another program's database is not ours to write into,
    // and a newer layout is left alone.
    OpenResult EnsureSchema()
    {
        if (UserVersion() == kSchemaVersion)
            return OpenResult::Ok;
        // Looked at again under the write lock: another process may be laying out the same new
        // file, and a look without the lock can see its tables from before and after its commit
        // and take a file being laid out for a damaged one.
        const int begun = Exec("BEGIN IMMEDIATE");
        OpenResult result = OpenResult::Ok;
        int rc = SQLITE_OK;
        if (const int version = UserVersion(); version == kSchemaVersion)
            result = OpenResult::Ok; // laid out by another process meanwhile
        else if (version != 0)
            result = OpenResult::Failed;
        else if (!IsEmpty())
            result = OpenResult::Corrupt;
        else if (begun != SQLITE_OK)
            result = Classify(begun); // a read-only or locked file that still needs its layout
        else if ((rc = Exec(kSchema)) != SQLITE_OK)
            result = Classify(rc);
        if (begun == SQLITE_OK) {
            if (result == OpenResult::Ok && (rc = Exec("COMMIT")) != SQLITE_OK)
                result = Classify(rc);
            if (result != OpenResult::Ok)
                Exec("ROLLBACK");
        }
        return result;
    }

    // Runs a write in its own BEGIN IMMEDIATE transaction, or inside the caller's open one.
    template <class Body>
    bool Write(Body body)
    {
        EndRead();
        const bool own = sqlite3_get_autocommit(db) != 0;
        if (own && Use(kBegin).Step() != SQLITE_DONE)
            return false;
        bool ok = body();
        if (own) {
            if (ok)
                ok = Use(kCommit).Step() == SQLITE_DONE;
            if (!ok)
                Use(kRollback).Step();
        }
        return ok;
    }

    // A read transaction never turns into a write one: that fails when another process has
    // written since the read began.
    void EndRead()
    {
        if (std::exchange(reading, false))
            Use(kCommit).Step();
    }

    bool FindKey(std::string_view path, sqlite3_int64& id, std::string& storedPath)
    {
        CStatement find = Use(kFindKey);
        if (find.Bind(1, path).Step() != SQLITE_ROW)
            return false;
        id = find.Int(0);
        storedPath = find.Text(1);
        return true;
    }
};

namespace {

class CSqliteKey : public CHiveKey {
public:
    CSqliteKey(std::shared_ptr<CSqliteHive::Connection> connection, sqlite3_int64 id)
        : m_connection(std::move(connection))
        , m_id(id)
    {
    }

    bool QueryValue(std::string_view name, HiveValue& out) override
    {
        if (!IsValidValueName(name))
            return false;
        CStatement get = m_connection->Use(kGetValue);
        if (get.Bind(1, m_id).Bind(2, name).Step() != SQLITE_ROW)
            return false;
        out.type = static_cast<std::uint32_t>(get.Int(0));
        out.data = get.Blob(1);
        return true;
    }

    bool SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override
    {
        if (!IsValidValueName(name))
            return false;
        // Saving unchanged settings is the common case (every list refill saves every record).
        HiveValue stored;
        if (QueryValue(name, stored) && stored.type == type && std::equal(data.begin(), data.end(), stored.data.begin(), stored.data.end()))
            return true;
        return m_connection->Write([&] {
            CStatement set = m_connection->Use(kSetValue);
            return set.Bind(1, m_id).Bind(2, name).Bind(3, sqlite3_int64{type}).Bind(4, data).Step() == SQLITE_DONE;
        });
    }

    bool ReplaceValues(std::span<const std::pair<std::string, HiveValue>> values) override
    {
        if (!std::ranges::all_of(values, [](const auto& value) { return IsValidValueName(value.first); }))
            return false;
        if (values.empty())
            return true;
        return m_connection->Write([&] {
            // One statement for a whole record: a first listing writes thousands of them.
            CStatement set = m_connection->UseSetValues(values.size());
            set.Bind(1, m_id);
            int parameter = 2;
            for (const auto& [name, value] : values) {
                set.Bind(parameter, name).Bind(parameter + 1, sqlite3_int64{value.type}).Bind(parameter + 2, value.data);
                parameter += 3;
            }
            return set.Step() == SQLITE_DONE;
        });
    }

    bool DeleteValue(std::string_view name) override
    {
        if (!IsValidValueName(name))
            return false;
        return m_connection->Write([&] {
            CStatement erase = m_connection->Use(kDeleteValue);
            return erase.Bind(1, m_id).Bind(2, name).Step() == SQLITE_DONE && sqlite3_changes(m_connection->db) > 0;
        });
    }

    bool EnumSubKeys(std::vector<std::string>& names) override
    {
        names.clear();
        CStatement list = m_connection->Use(kListSubKeys);
        list.Bind(1, m_id);
        int rc;
        while ((rc = list.Step()) == SQLITE_ROW) {
            const std::string path = list.Text(0);
            names.push_back(path.substr(path.rfind('\\') + 1));
        }
        return rc == SQLITE_DONE;
    }

    bool EnumValues(std::vector<std::pair<std::string, HiveValue>>& values) override
    {
        values.clear();
        CStatement list = m_connection->Use(kListValues);
        list.Bind(1, m_id);
        int rc;
        while ((rc = list.Step()) == SQLITE_ROW)
            values.emplace_back(list.Text(0),
                                HiveValue{static_cast<std::uint32_t>(list.Int(1)), list.Blob(2)});
        return rc == SQLITE_DONE;
    }

private:
    std::shared_ptr<CSqliteHive::Connection> m_connection;
    sqlite3_int64 m_id;
};

} // namespace

CSqliteHive::CSqliteHive(std::string path, FileAccess access)
    : m_path(std::move(path))
    , m_access(access)
{
}

CSqliteHive::~CSqliteHive() = default;

bool CSqliteHive::PrepareFile() const
{
    const auto slash = m_path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(m_path.substr(0, slash), m_access))
        return false;
    return CreateNewFile(m_path, m_access) != NewFile::Failed;
}

std::shared_ptr<CSqliteHive::Connection> CSqliteHive::Connect(bool create)
{
    if (m_connection)
        return m_connection;
    // Two rounds: a damaged file is moved aside once and a fresh one takes its place.
    for (int round = 0; round < 2; ++round) {
        std::error_code error;
        if (create ? !PrepareFile() : !std::filesystem::exists(m_path, error))
            return nullptr;
        auto connection = std::make_shared<Connection>();
        switch (connection->Open(m_path)) {
        case OpenResult::Ok:
            m_connection = std::move(connection);
            return m_connection;
        case OpenResult::Failed:
            return nullptr;
        case OpenResult::Corrupt:
            connection.reset();
            if (!MoveAside(m_path))
                return nullptr;
            break;
        }
    }
    return nullptr;
}

std::unique_ptr<CHiveKey> CSqliteHive::OpenKey(std::string_view path)
{
    if (!IsValidKeyPath(path))
        return nullptr;
    auto connection = Connect(false);
    sqlite3_int64 id = 0;
    std::string stored;
    if (!connection || !connection->FindKey(path, id, stored))
        return nullptr;
    return std::make_unique<CSqliteKey>(std::move(connection), id);
}

std::unique_ptr<CHiveKey> CSqliteHive::CreateKey(std::string_view path)
{
    if (!IsValidKeyPath(path))
        return nullptr;
    auto connection = Connect(true);
    if (!connection)
        return nullptr;
    sqlite3_int64 id = 0;
    std::string stored;
    // Outside a transaction an existing key is found without the write lock; inside one, the
    // walk below looks at the key itself first.
    if (sqlite3_get_autocommit(connection->db) != 0 && connection->FindKey(path, id, stored))
        return std::make_unique<CSqliteKey>(std::move(connection), id);

    const bool created = connection->Write([&] {
        // Up from the key itself (another process may have made it since the look above, before
        // this transaction began) to the nearest one that exists: nearly always its parent, for a
        // new book among many. Then down, making the missing ones: existing keys keep their
        // spelling, new ones take the caller's.
        id = 0;
        stored.clear();
        std::size_t end = path.size(); // path[0, end) is the key looked up
        while (end > 0 && !connection->FindKey(path.substr(0, end), id, stored)) {
            const auto slash = path.rfind('\\', end - 1);
            end = slash == std::string_view::npos ? 0 : slash;
        }
        std::size_t start = end == 0 ? 0 : end + 1;
        while (start < path.size()) {
            const auto next = std::min(path.find('\\', start), path.size());
            const std::string_view component = path.substr(start, next - start);
            stored = stored.empty() ? std::string(component) : stored + '\\' + std::string(component);
            CStatement insert = connection->Use(kInsertKey);
            if (insert.Bind(1, id).Bind(2, std::string_view(stored)).Step() != SQLITE_DONE)
                return false;
            id = sqlite3_last_insert_rowid(connection->db);
            start = next + 1;
        }
        return true;
    });
    if (!created)
        return nullptr;
    return std::make_unique<CSqliteKey>(std::move(connection), id);
}

bool CSqliteHive::ReadKey(std::string_view path, std::vector<std::pair<std::string, HiveValue>>& values)
{
    values.clear();
    if (!IsValidKeyPath(path))
        return false;
    const auto connection = Connect(false);
    if (!connection)
        return false;
    // One statement, so the key and its values come from one read transaction.
    CStatement read = connection->Use(kReadKey);
    read.Bind(1, path);
    bool found = false;
    int rc;
    while ((rc = read.Step()) == SQLITE_ROW) {
        found = true;
        if (!read.IsNull(0))
            values.emplace_back(read.Text(0), HiveValue{static_cast<std::uint32_t>(read.Int(1)), read.Blob(2)});
    }
    if (found && rc == SQLITE_DONE)
        return true;
    values.clear();
    return false;
}

bool CSqliteHive::DeleteKey(std::string_view path)
{
    if (path.empty() || !IsValidKeyPath(path))
        return false;
    auto connection = Connect(false);
    if (!connection)
        return false;
    return connection->Write([&] {
        sqlite3_int64 id = 0;
        std::string stored;
        if (!connection->FindKey(path, id, stored))
            return false;
        {
            CStatement inUse = connection->Use(kKeyInUse);
            if (inUse.Bind(1, id).Step() != SQLITE_ROW || inUse.Int(0) != 0)
                return false;
        }
        CStatement erase = connection->Use(kDeleteKeyRow);
        return erase.Bind(1, id).Step() == SQLITE_DONE && sqlite3_changes(connection->db) > 0;
    });
}

bool CSqliteHive::DeleteTree(std::string_view path)
{
    if (path.empty() || !IsValidKeyPath(path))
        return false;
    auto connection = Connect(false);
    if (!connection)
        return false;
    return connection->Write([&] {
        sqlite3_int64 id = 0;
        std::string stored;
        if (!connection->FindKey(path, id, stored))
            return false;
        CStatement values = connection->Use(kDeleteTreeValues);
        CStatement keys = connection->Use(kDeleteTreeKeys);
        return values.Bind(1, id).Step() == SQLITE_DONE && keys.Bind(1, id).Step() == SQLITE_DONE;
    });
}

bool CSqliteHive::BeginWrite()
{
    auto connection = Connect(true);
    if (connection)
        connection->EndRead();
    return connection && sqlite3_get_autocommit(connection->db) != 0 && connection->Use(kBegin).Step() == SQLITE_DONE;
}

bool CSqliteHive::CommitWrite()
{
    if (!m_connection || sqlite3_get_autocommit(m_connection->db) != 0)
        return false;
    if (m_connection->Use(kCommit).Step() == SQLITE_DONE)
        return true;
    RollbackWrite();
    return false;
}

void CSqliteHive::RollbackWrite()
{
    if (m_connection && sqlite3_get_autocommit(m_connection->db) == 0)
        m_connection->Use(kRollback).Step();
}

bool CSqliteHive::BeginRead()
{
    const auto connection = Connect(false);
    if (!connection || sqlite3_get_autocommit(connection->db) == 0 || connection->Use(kBeginRead).Step() != SQLITE_DONE)
        return false;
    connection->reading = true;
    return true;
}

void CSqliteHive::EndRead()
{
    if (m_connection)
        m_connection->EndRead();
}

std::string HivePath(RegRoot root)
{
    if (root == RegRoot::LocalMachine)
        return "/etc/folionex/machine.hive";
    return UserConfigFolder() + "/Folionex/user.hive";
}

namespace {

std::unique_ptr<CSqliteHive> MakeSqliteHive(RegRoot root)
{
    const bool user = root == RegRoot::CurrentUser;
    // The user's settings are private; the machine's are readable by every user.
    return std::make_unique<CSqliteHive>(HivePath(root), user ? FileAccess::UserOnly : FileAccess::Everyone);
}

} // namespace

std::unique_ptr<CHive> MakeHive(RegRoot root)
{
    return MakeSqliteHive(root);
}

CHive& HiveFor(RegRoot root)
{
    // Never freed, and trivially destructible: settings are still saved from destructors that
    // run while the process exits.
    thread_local CSqliteHive* hives[2] = {};
    CSqliteHive*& hive = hives[root == RegRoot::CurrentUser ? 0 : 1];
    if (!hive || hive->Path() != HivePath(root)) {
        delete hive;
        hive = MakeSqliteHive(root).release();
    }
    return *hive;
}
