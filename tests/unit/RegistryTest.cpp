/*
 * Runs the registry read and write functions against a real SQLite hive file and checks both the
 * returned values and what lands on disk. Most data goes in through the RegistryWrite functions;
 * Store puts in raw types and lengths that a typed writer would not produce, and Stored reads raw
 * bytes back. The tests built on HiveFixture count on starting with an empty hive for the current
 * user. Two parameterized suites cover number conversion and the limits on key and value names.
 * The last test watches the file through a second SQLite connection to tell a real write from a
 * skipped one.
 */
#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "registry/SqliteHive.h"
#include "registry/Registry.h"
#include "tests/unit/HiveFixture.h"

namespace {

constexpr std::string_view kKey = "Software\\Quorvane\\Folionex";

// Gives a string in its stored form, with the terminating NUL, so "42" becomes the three bytes
// '4', '2', 0. Cases about unterminated or empty text spell out their bytes instead of calling
// this.
std::vector<std::uint8_t> Text(std::string_view text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Works on the hive key directly, so a test can pair any type with any bytes, such as an empty
// DWORD. The ASSERT macros leave only this function when they fail; the calling test records the
// failure and runs on.
void Store(std::string_view subkey, std::string_view name, std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    const auto key = HiveFor(RegRoot::CurrentUser).CreateKey(subkey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue(name, type, data));
}

// A key that cannot be opened leaves the default HiveValue, so a missing entry shows up as a
// failed comparison in the test and not as a null dereference here.
HiveValue Stored(std::string_view subkey, std::string_view name)
{
    HiveValue value;
    if (const auto key = HiveFor(RegRoot::CurrentUser).OpenKey(subkey))
        key->QueryValue(name, value);
    return value;
}

// The test passes -5 as the default, so an expected value of -5 means that the stored data was not
// converted.
struct DwordCase {
    const char* label;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::int32_t expected;
};

class ReadDwordTest : public HiveFixture, public ::testing::WithParamInterface<DwordCase> { };

} // namespace

TEST_P(ReadDwordTest, convertsStoredValue)
{
    const DwordCase& c = GetParam();
    Store(kKey, "Number", c.type, c.data);
    std::int32_t out = 0;
    // The value was stored as "Number", so the lower-case name also checks the case-insensitive
    // lookup. The result is true even in the cases that keep the default: it reports that the read
    // reached the key, not that a number was found.
    EXPECT_TRUE(RegistryReadDword(RegRoot::CurrentUser, kKey, "number", out, -5));
    EXPECT_EQ(out, c.expected);
}

// Text is read as a decimal prefix: blanks and a sign may lead, and reading stops at the first
// other character, so " \t-17px" gives -17 and "0x10" gives 0. Numbers out of range are clamped to
// INT_MAX or INT_MIN. A DWORD must be exactly four bytes, else the default stays. The labels
// become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, ReadDwordTest,
    ::testing::Values(DwordCase{"dword", kRegDword, {0x2a, 0, 0, 0}, 42},
                      DwordCase{"negativeDword", kRegDword, {0xff, 0xff, 0xff, 0xff}, -1},
                      DwordCase{"text", kRegSz, Text("42"), 42},
                      DwordCase{"textWithoutDigits", kRegSz, Text("abc"), 0},
                      DwordCase{"textLeadingSpaceAndSign", kRegSz, Text(" \t-17px"), -17},
                      DwordCase{"textPlusSign", kRegSz, Text("+8"), 8},
                      DwordCase{"textHexIsDecimalZero", kRegSz, Text("0x10"), 0},
                      DwordCase{"textTooLarge", kRegSz, Text("99999999999"), INT_MAX},
                      DwordCase{"textTooSmall", kRegSz, Text("-99999999999"), INT_MIN},
                      DwordCase{"textWithoutNul", kRegSz, {'7', '1'}, 71},
                      DwordCase{"emptyText", kRegSz, {}, 0},
                      DwordCase{"binaryKeepsDefault", kRegBinary, {0x2a, 0, 0, 0}, -5},
                      DwordCase{"shortDwordKeepsDefault", kRegDword, {0x2a, 0}, -5},
                      DwordCase{"longDwordKeepsDefault", kRegDword, {1, 0, 0, 0, 0, 0, 0, 0}, -5}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HiveFixture, readDword_missingKeyOrValue)
{
    std::int32_t field = 7;
    std::int32_t out = 0;
    EXPECT_FALSE(RegistryReadDword(RegRoot::CurrentUser, kKey, "AutoStart", out, 3));
    EXPECT_EQ(out, 3);
    // A failed read still puts the default 3 into out, so a caller that wants to keep its old
    // value must test the result before it assigns. Here field stays 7.
    if (RegistryReadDword(RegRoot::CurrentUser, kKey, "AutoStart", out, 3))
        field = out;
    EXPECT_EQ(field, 7);
    EXPECT_FALSE(std::filesystem::exists(HiveFile())) << "a read must not create the hive";

    // Writing another value creates the key. From then on the same read of the missing "AutoStart"
    // returns true, still with the default: false stands for a missing key, not for a missing
    // value.
    ASSERT_TRUE(RegistryWriteDword(CCurrentUserRegistryObject(), kKey, "Other", 1));
    EXPECT_TRUE(RegistryReadDword(RegRoot::CurrentUser, kKey, "AutoStart", out, 3));
    EXPECT_EQ(out, 3);
}

TEST_F(HiveFixture, writeDword_createsWholePathAndFilesArePrivate)
{
    ASSERT_TRUE(RegistryWriteDword(CCurrentUserRegistryObject(), "A\\B\\C", "N", 9));
    CHive& hive = HiveFor(RegRoot::CurrentUser);
    for (const char* path : {"A", "A\\B", "A\\B\\C"})
        EXPECT_TRUE(hive.OpenKey(path)) << path;
    // Lower-case names find what was written in upper case, and 9 is stored as four bytes with the
    // lowest first.
    EXPECT_EQ(Stored("a\\b\\c", "n"), (HiveValue{kRegDword, {9, 0, 0, 0}}));

    struct stat folder {
    }, file{};
    ASSERT_EQ(stat(HiveFile().parent_path().c_str(), &folder), 0);
    ASSERT_EQ(stat(HiveFile().c_str(), &file), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions: access
    // for the owner alone, on the folder as well as on the file.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(HiveFixture, namesAreCaseInsensitiveAndKeepTheirSpelling)
{
    const CCurrentUserRegistryObject reg;
    ASSERT_TRUE(RegistryWriteDword(reg, "Software\\MixedCase", "ValueName", 1));
    ASSERT_TRUE(RegistryWriteDword(reg, "SOFTWARE\\mixedcase\\Child", "VALUENAME", 2));
    // Despite the different spellings this is the value of the first write, so 3 replaces 1, while
    // the 2 belongs to the key Child.
    ASSERT_TRUE(RegistryWriteDword(reg, "software\\MIXEDCASE", "valuename", 3));

    std::int32_t out = 0;
    EXPECT_TRUE(RegistryReadDword(RegRoot::CurrentUser, "SoftWare\\mixedCASE", "VALUEname", out, 0));
    EXPECT_EQ(out, 3);

    // An empty path opens the root of the hive. Listing it shows that the three spellings made one
    // key, which keeps the spelling of its first write.
    const auto root = HiveFor(RegRoot::CurrentUser).OpenKey("");
    std::vector<std::string> subKeys;
    ASSERT_TRUE(root->EnumSubKeys(subKeys));
    EXPECT_EQ(subKeys, std::vector<std::string>{"Software"});
    const auto key = HiveFor(RegRoot::CurrentUser).OpenKey("software\\mixedcase");
    ASSERT_TRUE(key->EnumSubKeys(subKeys));
    EXPECT_EQ(subKeys, std::vector<std::string>{"Child"});
    std::vector<std::pair<std::string, HiveValue>> values;
    ASSERT_TRUE(key->EnumValues(values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, "ValueName");
}

TEST_F(HiveFixture, rect_storedAsFourValuesAndReadBack)
{
    const Rect rc{100, 50, 900, 650};
    ASSERT_TRUE(RegistryWriteRect(RegRoot::CurrentUser, kKey, "WindowRect", rc));
    // The rectangle is given by its edges but stored as position and size: the width is 900 - 100
    // = 800 (0x320) and the height 650 - 50 = 600 (0x258). The table holds the low byte of each
    // number.
    const std::array<std::pair<const char*, std::uint8_t>, 4> expected = {
        {{"WindowRect.X", 100}, {"WindowRect.Y", 50}, {"WindowRect.CX", 0x20}, {"WindowRect.CY", 0x58}}};
    for (const auto& [name, low] : expected)
        EXPECT_EQ(Stored(kKey, name).data.at(0), low) << name;
    EXPECT_EQ(Stored(kKey, "WindowRect.CX").data, (std::vector<std::uint8_t>{0x20, 3, 0, 0}));

    Rect out;
    EXPECT_TRUE(RegistryReadRect(RegRoot::CurrentUser, kKey, "WindowRect", out, Rect{1, 2, 3, 4}));
    EXPECT_EQ(out, rc);
}

TEST_F(HiveFixture, rect_stopsAtFirstUnusableValue)
{
    const Rect defaults{1, 2, 3, 4};
    Rect out;
    EXPECT_FALSE(RegistryReadRect(RegRoot::CurrentUser, kKey, "R", out, defaults));
    EXPECT_EQ(out, defaults);

    ASSERT_TRUE(RegistryWriteRect(RegRoot::CurrentUser, kKey, "R", Rect{100, 50, 900, 650}));
    // Only the width is removed; the height is still stored. Reading goes X, Y, CX, CY and stops
    // at the gap, so right and bottom both keep their defaults 3 and 4, and the stored height is
    // not used.
    ASSERT_TRUE(HiveFor(RegRoot::CurrentUser).OpenKey(kKey)->DeleteValue("R.CX"));
    EXPECT_FALSE(RegistryReadRect(RegRoot::CurrentUser, kKey, "R", out, defaults));
    EXPECT_EQ(out, (Rect{100, 50, 3, 4}));

    // Text that RegistryReadDword would convert to 800 does not count as a number for a rectangle.
    Store(kKey, "R.CX", kRegSz, Text("800"));
    EXPECT_FALSE(RegistryReadRect(RegRoot::CurrentUser, kKey, "R", out, defaults));
    EXPECT_EQ(out, (Rect{100, 50, 3, 4}));

    // The width is usable again, so right becomes 100 + 800 = 900. The empty DWORD for the height
    // then ends the read, and bottom stays 4.
    Store(kKey, "R.CX", kRegDword, {0x20, 3, 0, 0});
    Store(kKey, "R.CY", kRegDword, {});
    EXPECT_FALSE(RegistryReadRect(RegRoot::CurrentUser, kKey, "R", out, defaults));
    EXPECT_EQ(out, (Rect{100, 50, 900, 4}));
}

TEST_F(HiveFixture, readValue_cutsAtBufferAndReportsFullLength)
{
    const CCurrentUserRegistryObject reg;
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(RegistryWriteBinary(reg, kKey, "Blob", data.data(), data.size()));

    // The buffers start filled with 9 so that a byte the read left alone can be told from one it
    // cleared.
    std::array<std::uint8_t, 4> small{9, 9, 9, 9};
    std::size_t length = 99;
    EXPECT_TRUE(RegistryReadValue(reg, kKey, "Blob", small.data(), small.size(), length));
    // The length is that of the stored value, not of the copied part: 6 although only 4 bytes fit.
    // A caller can detect a cut value by comparing it with the buffer size.
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(small, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));

    std::array<std::uint8_t, 8> large{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(RegistryReadValue(reg, kKey, "Blob", large.data(), large.size(), length));
    EXPECT_EQ(length, 6u);
    // The space behind a short value is cleared, so the last two bytes are 0 and no longer 9.
    EXPECT_EQ(large, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 0, 0}));

    ASSERT_TRUE(RegistryWriteString(reg, kKey, "Author", "Jane Austen"));
    char text[32];
    EXPECT_TRUE(RegistryReadValue(reg, kKey, "Author", text, sizeof text, length));
    EXPECT_EQ(length, 12u) << "stored with its terminating NUL";
    EXPECT_STREQ(text, "Jane Austen");
}

TEST_F(HiveFixture, readValue_missingOrWrongType)
{
    const CCurrentUserRegistryObject reg;
    std::array<std::uint8_t, 4> buffer{9, 9, 9, 9};
    std::size_t length = 99;
    // Even without a key the outputs are set: length goes from 99 to 0 and the buffer is cleared.
    EXPECT_FALSE(RegistryReadValue(reg, kKey, "Blob", buffer.data(), buffer.size(), length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{}));

    ASSERT_TRUE(RegistryWriteDword(reg, kKey, "Number", 5));
    buffer.fill(9);
    // Now the key exists but "Blob" does not. That counts as success with length 0, so callers
    // must look at the length as well as the result.
    EXPECT_TRUE(RegistryReadValue(reg, kKey, "Blob", buffer.data(), buffer.size(), length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{}));

    // A DWORD is refused by this function, yet its length of 4 is reported. The stored 5 must not
    // appear in the buffer.
    EXPECT_FALSE(RegistryReadValue(reg, kKey, "Number", buffer.data(), buffer.size(), length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{}));
}

namespace {

// The names are std::string and not const char* because two cases contain a NUL, which would end a
// C string early.
struct NameCase {
    const char* label;
    std::string subkey;
    std::string name;
    bool valid;
};

class NameRangeTest : public HiveFixture, public ::testing::WithParamInterface<NameCase> { };

// A key path of depth components.
std::string KeyChain(std::size_t depth)
{
    // The path starts with one component, so the loop adds depth - 1 more: a depth of 3 gives
    // k\k\k.
    std::string path = "k";
    for (std::size_t i = 1; i < depth; ++i)
        path += "\\k";
    return path;
}

} // namespace

TEST_P(NameRangeTest, outOfRangeNamesWriteNothing)
{
    const NameCase& c = GetParam();
    const CCurrentUserRegistryObject reg;
    const std::uint8_t byte = 1;
    std::int32_t number = 0;
    Rect rc;
    std::size_t length = 0;
    EXPECT_EQ(RegistryWriteDword(reg, c.subkey, c.name, 5), c.valid);
    // The suffixes keep the binary and text values apart from the DWORD in the same key. They also
    // lengthen the name by one, which the longest valid case allows for.
    EXPECT_EQ(RegistryWriteBinary(reg, c.subkey, c.name + "b", &byte, 1), c.valid);
    EXPECT_EQ(RegistryWriteString(reg, c.subkey, c.name + "s", "x"), c.valid);
    EXPECT_EQ(RegistryReadDword(RegRoot::CurrentUser, c.subkey, c.name, number, 3), c.valid);
    // A read with a refused name still delivers the default 3.
    EXPECT_EQ(number, c.valid ? 5 : 3);
    std::uint8_t out = 9;
    EXPECT_EQ(RegistryReadValue(reg, c.subkey, c.name + "b", &out, 1, length), c.valid);
    EXPECT_EQ(out, c.valid ? 1 : 0);
    // A rectangle appends up to three characters, as in ".CX". Names without room for them are
    // skipped, since they would fail even where the case itself is valid.
    if (c.name.size() + 3 <= kMaxValueNameLength) {
        EXPECT_EQ(RegistryWriteRect(RegRoot::CurrentUser, c.subkey, c.name, Rect{1, 2, 3, 4}), c.valid);
        EXPECT_EQ(RegistryReadRect(RegRoot::CurrentUser, c.subkey, c.name, rc, Rect{}), c.valid);
    }
    // A refused write must leave no trace, not even the valid start of a path: "A" must not exist
    // after a write to "A\\B" with a doubled backslash, or after one with a value name that is too
    // long.
    if (!c.valid) {
        std::vector<std::string> subKeys;
        std::vector<std::pair<std::string, HiveValue>> values;
        if (const auto root = HiveFor(RegRoot::CurrentUser).OpenKey("")) {
            ASSERT_TRUE(root->EnumSubKeys(subKeys));
            ASSERT_TRUE(root->EnumValues(values));
        }
        EXPECT_TRUE(subKeys.empty());
        EXPECT_TRUE(values.empty());
    }
}

// The cases sit on both sides of each limit. The longest value name has 16382 characters, so that
// with the suffix "b" it reaches 16383 and must still pass. The strings with a NUL need their
// explicit lengths, 5 and 3, or they would be cut at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Limits, NameRangeTest,
    ::testing::Values(NameCase{"longestComponent", "A\\" + std::string(255, 'k'), "v", true},
                      NameCase{"longestValueName", "A", std::string(16383 - 1, 'v'), true},
                      NameCase{"rootKey", "", "v", true},
                      NameCase{"componentTooLong", "A\\" + std::string(256, 'k'), "v", false},
                      NameCase{"valueNameTooLong", "A", std::string(16384, 'v'), false},
                      NameCase{"leadingBackslash", "\\A", "v", false},
                      NameCase{"doubledBackslash", "A\\\\B", "v", false},
                      NameCase{"trailingBackslash", "A\\", "v", false},
                      NameCase{"onlyBackslash", "\\", "v", false},
                      NameCase{"deepestKey", KeyChain(kMaxKeyDepth), "v", true},
                      NameCase{"keyTooDeep", KeyChain(kMaxKeyDepth + 1), "v", false},
                      NameCase{"nulInKeyName", std::string("A\\B\0C", 5), "v", false},
                      NameCase{"nulInValueName", "A", std::string("v\0w", 3), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HiveFixture, unchangedWriteLeavesHiveUntouched)
{
    const CCurrentUserRegistryObject reg;
    ASSERT_TRUE(RegistryWriteDword(reg, kKey, "N", 1));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(HiveFile().c_str(), &db), SQLITE_OK);
    // SQLite changes data_version on a connection when another connection commits to the file.
    // Numbers are comparable only within one connection, so all readings use this one.
    const auto dataVersion = [db] {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &query, nullptr);
        sqlite3_step(query);
        const int version = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
        return version;
    };
    const int before = dataVersion();
    EXPECT_TRUE(RegistryWriteDword(reg, kKey, "N", 1));
    // Zeros under a new name still have to be written: a missing value is not the same as a stored
    // 0. This also proves that the counter notices a commit, without which the equality below
    // would mean nothing.
    EXPECT_TRUE(RegistryWriteRect(RegRoot::CurrentUser, kKey, "Nothing", Rect{}));
    const int afterRect = dataVersion();
    EXPECT_NE(afterRect, before) << "a new value is written";
    EXPECT_TRUE(RegistryWriteRect(RegRoot::CurrentUser, kKey, "Nothing", Rect{}));
    EXPECT_TRUE(RegistryWriteDword(reg, kKey, "N", 1));
    EXPECT_EQ(dataVersion(), afterRect);
    EXPECT_TRUE(RegistryWriteDword(reg, kKey, "N", 2));
    EXPECT_NE(dataVersion(), afterRect);
    sqlite3_close(db);
}
