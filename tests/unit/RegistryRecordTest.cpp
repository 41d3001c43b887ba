// Several values of one key at once: a snapshot read gives what the one-value reads give, and
// writes made together land all or nothing.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "registry/SqliteHive.h"
#include "registry/Registry.h"
#include "tests/unit/ChildProcess.h"
#include "tests/unit/HiveFixture.h"

using namespace std::chrono_literals;

namespace {

// Checks that reading or writing several registry values of a key together agrees with doing it
// one value at a time, and that grouped writes land as a whole. Raw values are put in with Store,
// then snapshot reads are held against single reads. For writes, the tests act through the shared
// hive from HiveFor and look at the outcome through Committed, which opens its own connection. The
// last tests bring in a second process or a plain SQLite connection to compete for the same file.
constexpr std::string_view kKey = "Software\\Quorvane\\Folionex\\Books\\Vol\\Emma.htm";
constexpr RegRoot kRoot = RegRoot::CurrentUser;

// Adds the NUL that a string write stores too, so Text("42") is the three bytes 34 32 00.
std::vector<std::uint8_t> Text(std::string_view text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Lowest byte first, whatever the machine's own order: 42 gives 2a 00 00 00. The cast to unsigned
// keeps the bit pattern of a negative number, so -1 gives four ff bytes.
std::vector<std::uint8_t> Dword(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// Nothing ties data to type. Entries such as a two-byte REG_DWORD or a REG_SZ without its NUL are
// intended.
struct StoredValue {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

// Every kind of value the number and rectangle reads treat differently.
const std::vector<StoredValue> kStored = {
    {"Dword", kRegDword, Dword(42)},
    {"Negative", kRegDword, Dword(-1)},
    {"Text", kRegSz, Text("42")},
    {"Letters", kRegSz, Text("abc")},
    {"Spaced", kRegSz, Text(" \t-17px")},
    {"Huge", kRegSz, Text("99999999999")},
    {"Unterminated", kRegSz, {'7', '1'}},
    {"EmptyText", kRegSz, {}},
    {"Binary", kRegBinary, Dword(42)},
    {"ShortDword", kRegDword, {0x2a, 0}},
    {"Full.X", kRegDword, Dword(100)},
    {"Full.Y", kRegDword, Dword(50)},
    {"Full.CX", kRegDword, Dword(800)},
    {"Full.CY", kRegDword, Dword(600)},
    {"NoWidth.X", kRegDword, Dword(100)},
    {"NoWidth.Y", kRegDword, Dword(50)},
    {"NoWidth.CY", kRegDword, Dword(600)},
    {"TextWidth.X", kRegDword, Dword(100)},
    {"TextWidth.Y", kRegDword, Dword(50)},
    {"TextWidth.CX", kRegSz, Text("800")},
    {"TextWidth.CY", kRegDword, Dword(600)},
    {"EmptyHeight.X", kRegDword, Dword(100)},
    {"EmptyHeight.Y", kRegDword, Dword(50)},
    {"EmptyHeight.CX", kRegDword, Dword(800)},
    {"EmptyHeight.CY", kRegDword, {}},
};

void Store(std::string_view subkey, const StoredValue& value)
{
    const auto key = HiveFor(kRoot).CreateKey(subkey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue(value.name, value.type, value.data));
}

// What another connection to the hive sees: only what was committed.
std::optional<HiveValue> Committed(std::string_view subkey, std::string_view name)
{
    HiveValue value;
    // MakeHive gives a hive apart from the one HiveFor returns, so values still waiting in an open
    // scope do not show. A missing key and a missing value both end as nullopt.
    const auto key = MakeHive(kRoot)->OpenKey(subkey);
    if (key && key->QueryValue(name, value))
        return value;
    return std::nullopt;
}

// A missing key gives an empty list, the same as a key without values.
std::vector<std::pair<std::string, HiveValue>> AllValues(std::string_view subkey)
{
    std::vector<std::pair<std::string, HiveValue>> values;
    if (const auto key = HiveFor(kRoot).OpenKey(subkey))
        key->EnumValues(values);
    return values;
}

} // namespace

TEST_F(HiveFixture, snapshotReads_giveWhatSingleReadsGive)
{
    for (const StoredValue& value : kStored)
        Store(kKey, value);
    // Besides the stored names: one in different case, one that is missing, the empty default
    // name, and one of 16384 characters, a length that writes refuse.
    std::vector<std::string> numbers = {"dWORD", "Missing", "", std::string(16384, 'v')};
    for (const StoredValue& value : kStored)
        numbers.push_back(value.name);
    // The parts of a rectangle are named base plus .X, .Y, .CX and .CY. With 16382 characters the
    // base is shorter than the refused length, but .X brings it to exactly 16384.
    const std::vector<std::string> rectangles = {"Full", "fULL", "NoWidth", "TextWidth", "EmptyHeight", "Missing",
                                                 std::string(16382, 'r')};

    // The key itself, a key with no values of its own, a missing key and a path that is no key.
    for (const std::string_view subkey : {kKey, std::string_view("Software\\Quorvane"),
                                          std::string_view("Software\\Missing"), std::string_view("Bad\\\\Path")}) {
        CRegistrySnapshot key;
        std::int32_t probe = 0;
        // RegistryReadKey has to report what a single read of a missing value reports for the same
        // key. For kKey that is true, as the anchor further down requires, so a true result does
        // not mean that a value was found.
        EXPECT_EQ(RegistryReadKey(kRoot, subkey, key), RegistryReadDword(kRoot, subkey, "Missing", probe, 0))
            << subkey;
        for (const std::string& name : numbers) {
            std::int32_t single = 0;
            std::int32_t fromSnapshot = 0;
            // No entry in kStored reads as -5, so a result of -5 shows that the fallback was used.
            EXPECT_EQ(RegistryReadDword(key, name, fromSnapshot, -5), RegistryReadDword(kRoot, subkey, name, single, -5))
                << subkey << " " << name.substr(0, 20);
            EXPECT_EQ(fromSnapshot, single) << subkey << " " << name.substr(0, 20);
        }
        for (const std::string& base : rectangles) {
            Rect single;
            Rect fromSnapshot;
            // The four fallbacks differ, so a mismatch shows which side of the rectangle was not
            // read.
            EXPECT_EQ(RegistryReadRect(key, base, fromSnapshot, Rect{1, 2, 3, 4}),
                      RegistryReadRect(kRoot, subkey, base, single, Rect{1, 2, 3, 4}))
                << subkey << " " << base.substr(0, 20);
            EXPECT_EQ(fromSnapshot, single) << subkey << " " << base.substr(0, 20);
        }
    }

    // A few anchors, so that agreement cannot come from both reads finding nothing.
    CRegistrySnapshot key;
    ASSERT_TRUE(RegistryReadKey(kRoot, kKey, key));
    std::int32_t number = 0;
    EXPECT_TRUE(RegistryReadDword(key, "text", number, -5));
    EXPECT_EQ(number, 42);
    Rect rc;
    EXPECT_TRUE(RegistryReadRect(key, "Full", rc, Rect{}));
    // Stored are a position and a size, read back as edges: 100 + 800 = 900 and 50 + 600 = 650.
    EXPECT_EQ(rc, (Rect{100, 50, 900, 650}));
    EXPECT_FALSE(RegistryReadRect(key, "NoWidth", rc, Rect{1, 2, 3, 4}));
    // Without .CX the read reports failure, yet the left and top edges come from the store. Right
    // and bottom keep their fallbacks 3 and 4, although .CY is there.
    EXPECT_EQ(rc, (Rect{100, 50, 3, 4}));
}

namespace {

struct ScopeCase {
    const char* label;
    bool failedWrite; // a write inside the scope fails
    bool commit;
    // Expected both as the result of Commit, where it is called, and as the presence of the values
    // afterwards.
    bool lands;
};

class WriteScopeTest : public HiveFixture, public ::testing::WithParamInterface<ScopeCase> { };

} // namespace

TEST_P(WriteScopeTest, landsAllOrNothing)
{
    const ScopeCase& c = GetParam();
    const CCurrentUserRegistryObject reg;
    // Lands before the scope opens, so it must outlast the cases in which the scope is given up.
    ASSERT_TRUE(RegistryWriteDword(reg, kKey, "Before", 1));
    {
        // The inner block matters: leaving it destroys the scope, and without a successful Commit
        // that drops the writes made inside.
        CRegistryWriteScope scope(kRoot);
        EXPECT_TRUE(RegistryWriteDword(reg, kKey, "Number", 7));
        EXPECT_TRUE(RegistryWriteString(reg, kKey, "Text", "x"));
        EXPECT_TRUE(RegistryWriteRect(kRoot, kKey, "Rect", Rect{1, 2, 3, 4}));
        EXPECT_TRUE(RegistryWriteDword(reg, kKey, "Before", 1)) << "unchanged";
        EXPECT_FALSE(Committed(kKey, "Number")) << "nothing lands before the commit";
        if (c.failedWrite) {
            // The overlong name makes this write fail. From then on the scope is lost as a whole,
            // so Commit returns false and even the good writes before it must not land.
            EXPECT_FALSE(RegistryWriteDword(reg, kKey, std::string(16384, 'v'), 1));
            EXPECT_FALSE(RegistryWriteDword(reg, kKey, "After", 1)) << "a failed scope attempts nothing more";
        }
        if (c.commit) {
            EXPECT_EQ(scope.Commit(), c.lands);
        }
    }
    // A rectangle becomes four values; its first and last stand for the set.
    for (const char* name : {"Number", "Text", "Rect.X", "Rect.CY"})
        EXPECT_EQ(Committed(kKey, name).has_value(), c.lands) << name;
    EXPECT_FALSE(Committed(kKey, "After"));
    EXPECT_TRUE(Committed(kKey, "Before"));

    // The hive is out of the scope's transaction: a write lands on its own again.
    EXPECT_TRUE(RegistryWriteDword(reg, kKey, "Later", 2));
    EXPECT_TRUE(Committed(kKey, "Later"));
}

// The label becomes part of the test's name, so it has to consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Endings, WriteScopeTest,
                         ::testing::Values(ScopeCase{"committed", false, true, true},
                                           ScopeCase{"endedWithoutCommit", false, false, false},
                                           ScopeCase{"failedWrite", true, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(HiveFixture, batch_storesWhatTypedWritesStoreAndRewritesNothingUnchanged)
{
    const CCurrentUserRegistryObject reg;
    const std::string typed = "Software\\Typed";
    ASSERT_TRUE(RegistryWriteString(reg, typed, "Author", "Jane Austen"));
    ASSERT_TRUE(RegistryWriteDword(reg, typed, "Version", 1));
    ASSERT_TRUE(RegistryWriteDword(reg, typed, "Negative", -7));
    ASSERT_TRUE(RegistryWriteRect(kRoot, typed, "WindowRect", Rect{-1, -1, -1, -1}));

    // Values are collected here and stored by Write. The batch keeps them, so the same object can
    // be written again, as happens twice below.
    CRegistryBatch batch(reg, "Software\\Batched");
    batch.AddString("Author", "Jane Austen");
    batch.AddDword("Version", 1);
    batch.AddDword("Negative", -7);
    batch.AddRect("WindowRect", Rect{-1, -1, -1, -1});
    EXPECT_TRUE(batch.Write());
    EXPECT_EQ(AllValues("Software\\Batched"), AllValues(typed));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(HiveFile().c_str(), &db), SQLITE_OK);
    // On one connection this number changes when some other connection has committed a change to
    // the file. It has meaning only against an earlier reading from the same connection, hence one
    // db for both calls.
    const auto dataVersion = [db] {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &query, nullptr);
        sqlite3_step(query);
        const int version = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
        return version;
    };
    const int before = dataVersion();
    EXPECT_TRUE(batch.Write());
    EXPECT_EQ(dataVersion(), before) << "an unchanged batch writes nothing";

    // A value stored under another type is rewritten, whatever it reads back as.
    ASSERT_TRUE(RegistryWriteString(reg, "Software\\Batched", "Version", "1"));
    // The text "1" would read as the number 1 just like the stored REG_DWORD, so comparing values
    // as read would miss the difference. The type has to be compared too.
    EXPECT_TRUE(batch.Write());
    EXPECT_EQ(AllValues("Software\\Batched"), AllValues(typed));
    sqlite3_close(db);
}

TEST_F(HiveFixture, writeScope_failsCleanlyWhileAnotherProcessHoldsTheWriteLock)
{
    const CCurrentUserRegistryObject reg;
    ASSERT_TRUE(RegistryWriteDword(reg, kKey, "Number", 1));
    // Both batches are filled before the lock is taken. They differ in whether the key already
    // holds their values, which decides if Write needs the lock at all.
    CRegistryBatch unchanged(reg, std::string(kKey));
    unchanged.AddDword("Number", 1);
    CRegistryBatch changed(reg, std::string(kKey));
    changed.AddDword("Number", 2);
    changed.AddString("Text", "x");

    CChildProcess holder({REGISTRY_WORKER, "lock", "write"});
    std::string line;
    // The child reports once it holds the lock. Without waiting for that line, the writes below
    // could get in first and succeed.
    ASSERT_TRUE(holder.ReadLine(line, 20s));
    ASSERT_EQ(line, "locked");
    {
        CRegistryWriteScope scope(kRoot);
        EXPECT_FALSE(RegistryWriteDword(reg, kKey, "Number", 3));
        EXPECT_FALSE(RegistryWriteString(reg, kKey, "Text", "y"));
        EXPECT_FALSE(scope.Commit());
    }
    EXPECT_FALSE(changed.Write());
    EXPECT_TRUE(unchanged.Write()) << "a key that holds the values already needs no write";
    std::int32_t number = 0;
    EXPECT_TRUE(RegistryReadDword(kRoot, kKey, "Number", number, -5)) << "reads go on";
    EXPECT_EQ(number, 1);

    // Closing its input tells the child to finish, and Wait makes sure it has ended before writing
    // is tried again.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(Committed(kKey, "Number"), (HiveValue{kRegDword, Dword(1)})) << "the failed writes never land";
    EXPECT_FALSE(Committed(kKey, "Text"));
    // The same batch that failed under the lock now succeeds, so a failed Write leaves its values
    // in place for another try.
    EXPECT_TRUE(changed.Write());
    EXPECT_EQ(Committed(kKey, "Number"), (HiveValue{kRegDword, Dword(2)}));
    EXPECT_EQ(Committed(kKey, "Text"), (HiveValue{kRegSz, Text("x")}));
}

TEST_F(HiveFixture, readScope_seesOneStateAndGivesWayToAWrite)
{
    const CCurrentUserRegistryObject reg;
    ASSERT_TRUE(RegistryWriteDword(reg, kKey, "Number", 1));
    sqlite3* other = nullptr; // another process's connection to the same file
    ASSERT_EQ(sqlite3_open(HiveFile().c_str(), &other), SQLITE_OK);
    {
        // The first read inside the scope comes before the outside change, so the view is already
        // in use when the store moves on.
        const CRegistryReadScope reading(kRoot);
        std::int32_t number = 0;
        ASSERT_TRUE(RegistryReadDword(kRoot, kKey, "Number", number, -5));
        EXPECT_EQ(number, 1);
        // x'02000000' is the number 2, lowest byte first. The statement succeeds while the scope
        // is open, so reading does not hold up a writer on another connection.
        ASSERT_EQ(sqlite3_exec(other, "UPDATE vals SET data = x'02000000' WHERE name = 'Number'", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(RegistryReadDword(kRoot, kKey, "Number", number, -5));
        EXPECT_EQ(number, 1) << "the scope's reads see the store as it was when they began";

        // A read that turned into a write would fail here, the store having changed meanwhile.
        EXPECT_TRUE(RegistryWriteString(reg, kKey, "Text", "x"));
        ASSERT_TRUE(RegistryReadDword(kRoot, kKey, "Number", number, -5));
        EXPECT_EQ(number, 2) << "the write ended the scope's view";
    }
    sqlite3_close(other);
    // The write was made inside a read scope and still landed on its own, with no commit call.
    EXPECT_EQ(Committed(kKey, "Text"), (HiveValue{kRegSz, Text("x")}));
}
