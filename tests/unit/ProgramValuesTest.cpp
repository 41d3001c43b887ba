// The table of stored values, read and written through its typed accessors on a real hive.

#include <cctype>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "registry/SqliteHive.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "tests/unit/HiveFixture.h"

namespace {

const std::string kBook = BookKey("Classics\\Jane Austen - Emma.htm");

// Reads the raw value straight from the hive, past the typed accessors, so a test can check the
// type and bytes that were really stored. A key that cannot be opened gives a default HiveValue.
HiveValue Stored(std::string_view subkey, std::string_view name)
{
    HiveValue value;
    if (const auto key = HiveFor(RegRoot::CurrentUser).OpenKey(subkey))
        key->QueryValue(name, value);
    return value;
}

// Gives the key a value of another name, so that it exists without the one under test.
void CreateKey(std::string_view subkey)
{
    // A failed ASSERT leaves only this helper; the test that called it runs on with the failure
    // recorded.
    ASSERT_TRUE(RegistryWriteDword(CCurrentUserRegistryObject(), subkey, "Unrelated", 5));
}

// Book values are read from a snapshot of the whole key, while program values are read from the
// registry directly. A snapshot does not follow later writes, so tests call this again after each
// change.
CRegistrySnapshot ReadBook()
{
    CRegistrySnapshot snapshot;
    RegistryReadKey(RegRoot::CurrentUser, kBook, snapshot);
    return snapshot;
}

// A value other than the default, to show that a read replaced it.
std::int32_t Unlike(std::int32_t number)
{
    return number + 1;
}

Rect Unlike(const Rect& rc)
{
    // Each edge moves, so a read that fills in only some of the four is caught.
    return {rc.left + 1, rc.top + 1, rc.right + 1, rc.bottom + 1};
}

// The parameter is a variant of pointers to table entries. Each test visits it and picks its
// branch by the entry's type at compile time, because the accessors and the expected results
// differ from type to type.
class ProgramValuesTest : public HiveFixture, public ::testing::WithParamInterface<AnyStoredValue> { };

// Test names may hold only letters and digits, so other characters are dropped from the value's
// name. GoogleTest refuses duplicate names, so two entries must still differ after that.
std::string TestName(const ::testing::TestParamInfo<AnyStoredValue>& info)
{
    std::string name(std::visit([](const auto* value) { return value->name; }, info.param));
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
}

} // namespace

// For the program's numbers and texts the returned bool tells whether the key could be read, not
// whether the value was there: it is false without the key, and true with the key but no value.
// The fallback is delivered either way.
TEST_P(ProgramValuesTest, missingValue_readsAsItsDefault)
{
    std::visit(
        [](const auto* value) {
            using Entry = std::remove_cvref_t<decltype(*value)>;
            const CCurrentUserRegistryObject reg;
            if constexpr (std::is_same_v<Entry, ProgramValue<std::int32_t>>) {
                // Starting from something other than the fallback exposes a read that returns
                // without touching out.
                std::int32_t out = Unlike(value->fallback);
                EXPECT_FALSE(ReadValue(reg, *value, out)) << "no program key yet";
                EXPECT_EQ(out, value->fallback);
                CreateKey(kProgramKey);
                out = Unlike(value->fallback);
                EXPECT_TRUE(ReadValue(reg, *value, out));
                EXPECT_EQ(out, value->fallback);
            } else if constexpr (std::is_same_v<Entry, ProgramValue<std::string_view>>) {
                std::string out = "left over";
                EXPECT_FALSE(ReadValue(reg, *value, out)) << "no program key yet";
                EXPECT_EQ(out, value->fallback);
                // An empty text counts as nothing stored.
                ASSERT_TRUE(RegistryWriteString(reg, kProgramKey, value->name, ""));
                // The first read left the fallback in out, so it is spoiled again; otherwise a
                // second read that did nothing would pass.
                out = "left over";
                EXPECT_TRUE(ReadValue(reg, *value, out));
                EXPECT_EQ(out, value->fallback);
            } else if constexpr (std::is_same_v<Entry, ProgramValue<BinaryData>>) {
                // Its owner reads the bytes; nothing stored is no bytes at all.
                CreateKey(kProgramKey);
                std::uint8_t buffer[4] = {};
                // Starts at 1 so that the 0 expected below must come from the read.
                std::size_t stored = 1;
                EXPECT_TRUE(RegistryReadValue(reg, kProgramKey, value->name, buffer, sizeof buffer, stored));
                EXPECT_EQ(stored, 0u);
            } else if constexpr (std::is_same_v<Entry, BookValue<std::string_view>>) {
                GTEST_SKIP() << "written for people reading the hive; the program never reads it";
            } else {
                // Serves both remaining book types, numbers and rectangles; the fallback's type
                // picks the overload of Unlike.
                auto out = Unlike(value->fallback);
                EXPECT_FALSE(ReadValue(ReadBook(), *value, out)) << "no book key yet";
                EXPECT_EQ(out, value->fallback);
                CreateKey(kBook);
                out = Unlike(value->fallback);
                // Once the key exists only out is checked; the returned bool for a missing book
                // value is not pinned down here.
                ReadValue(ReadBook(), *value, out);
                EXPECT_EQ(out, value->fallback);
            }
        },
        GetParam());
}

TEST_P(ProgramValuesTest, writeThenRead_keepsValueAndType)
{
    std::visit(
        [](const auto* value) {
            using Entry = std::remove_cvref_t<decltype(*value)>;
            const CCurrentUserRegistryObject reg;
            if constexpr (std::is_same_v<Entry, ProgramValue<std::int32_t>>) {
                // Differs from the fallback and is negative for any fallback below 12345, so the
                // sign has to survive the unsigned storage type. A fallback of 100, for example,
                // would give -12245.
                const std::int32_t written = value->fallback - 12345;
                ASSERT_TRUE(WriteValue(reg, *value, written));
                std::int32_t out = 0;
                EXPECT_TRUE(ReadValue(reg, *value, out));
                EXPECT_EQ(out, written);
                EXPECT_EQ(Stored(kProgramKey, value->name).type, kRegDword);
            } else if constexpr (std::is_same_v<Entry, ProgramValue<std::string_view>>) {
                // The program never writes these; a user sets them with folionex-reg add.
                ASSERT_TRUE(RegistryWriteString(reg, kProgramKey, value->name, "https://mirror.example"));
                std::string out;
                EXPECT_TRUE(ReadValue(reg, *value, out));
                EXPECT_EQ(out, "https://mirror.example");
                EXPECT_EQ(Stored(kProgramKey, value->name).type, kRegSz);
            } else if constexpr (std::is_same_v<Entry, ProgramValue<BinaryData>>) {
                // The zero in the middle would cut the data short if it were handled as text, and
                // 0xFF checks a byte with its top bit set.
                const std::uint8_t bytes[] = {0x2C, 0x00, 0xFF};
                ASSERT_TRUE(RegistryWriteBinary(reg, kProgramKey, value->name, bytes, sizeof bytes));
                EXPECT_EQ(Stored(kProgramKey, value->name), (HiveValue{kRegBinary, {0x2C, 0x00, 0xFF}}));
            } else if constexpr (std::is_same_v<Entry, BookValue<std::string_view>>) {
                CRegistryBatch batch(reg, kBook);
                AddValue(batch, *value, "Jane Austen");
                ASSERT_TRUE(batch.Write());
                // The stored text includes its terminating zero: eleven characters make twelve
                // bytes.
                EXPECT_EQ(Stored(kBook, value->name), (HiveValue{kRegSz, {'J', 'a', 'n', 'e', ' ', 'A', 'u', 's', 't', 'e', 'n', 0}}));
            } else if constexpr (std::is_same_v<Entry, BookValue<std::int32_t>>) {
                const std::int32_t written = value->fallback - 12345;
                CRegistryBatch batch(reg, kBook);
                AddValue(batch, *value, written);
                ASSERT_TRUE(batch.Write());
                std::int32_t out = 0;
                EXPECT_TRUE(ReadValue(ReadBook(), *value, out));
                EXPECT_EQ(out, written);
                EXPECT_EQ(Stored(kBook, value->name).type, kRegDword);
            } else {
                // A new entry type in the variant stops the build here until it is given a branch
                // of its own.
                static_assert(std::is_same_v<Entry, BookValue<Rect>>);
                const Rect written{10, 20, 310, 420};
                CRegistryBatch batch(reg, kBook);
                AddValue(batch, *value, written);
                ASSERT_TRUE(batch.Write());
                Rect out{};
                EXPECT_TRUE(ReadValue(ReadBook(), *value, out));
                EXPECT_EQ(out, written);
                // Stored as four numbers: left, top, width, height.
                const std::string name(value->name);
                // The width is 310 - 10 = 300, which is 1 * 256 + 44, so the bytes with the lowest
                // first are 44, 1, 0, 0.
                EXPECT_EQ(Stored(kBook, name + ".CX"), (HiveValue{kRegDword, {44, 1, 0, 0}}));
                EXPECT_EQ(Stored(kBook, name + ".CY").type, kRegDword);
            }
        },
        GetParam());
}

// The parameters come from the table itself, so an entry added there is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(EveryValue, ProgramValuesTest, ::testing::ValuesIn(kProgramValues), TestName);

// The store ignores ASCII case, so two entries differing only in case would be one value.
TEST(ProgramValuesTable, namesAreUniqueWithinTheirKey)
{
    // Key and name are held as a pair because the same name may appear under different keys. Only
    // the name is lowered; the key is compared as the table spells it.
    std::set<std::pair<std::string, std::string>> seen;
    for (const ValueDescription& value : DescribeProgramValues()) {
        std::string name = value.name;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.emplace(value.key, name).second) << value.name << " is listed twice in " << value.key;
    }
}
