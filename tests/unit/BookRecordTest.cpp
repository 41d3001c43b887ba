/*
 * Checks a book's record from its file name to its stored reading state. The name is split into
 * author and title and made fit to show; the state is read from a registry key made of volume and
 * file name, changed with SetState and written by StoreReadingStates. The tests plant and inspect
 * values through the registry functions directly, so they see what is stored and not what a record
 * remembers. Values are planted before the records that should see them are built, and each test
 * counts on starting with an empty store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/BookRecord.h"
#include "registry/Registry.h"
#include "tests/support/ScopedConfigHome.h"

namespace {

struct SplitCase {
    std::string fileName;
    std::string author;
    std::string title;
    // Compared with hasExtension, which asks for no more than a dot somewhere: "J. Smith - Notes"
    // passes by the dot of the initial.
    bool valid;
};

class FileNameSplit : public ::testing::TestWithParam<SplitCase> { };

TEST_P(FileNameSplit, GivesAuthorTitleAndValidity)
{
    const SplitCase& c = GetParam();
    const BookName name = SplitBookFileName(c.fileName);
    EXPECT_EQ(name.author, c.author);
    EXPECT_EQ(name.title, c.title);
    EXPECT_EQ(name.hasExtension, c.valid);
}

// A dash with spaces around it is preferred to a bare one, so "Jean-Paul Sartre - Nausea" splits
// after Sartre, while "Austen-Emma" splits at its only dash. The first such dash wins: "A - B - C"
// gives the title "B - C". Without a dash the name less its extension serves as both author and
// title. The extension starts at the last dot, so "Book.v2.htm" keeps "Book.v2", except that
// .fb2.zip goes as a whole. White space, line breaks included, is trimmed from both parts.
INSTANTIATE_TEST_SUITE_P(Names, FileNameSplit, ::testing::Values(SplitCase{"Arthur Conan Doyle - The Hound of the Baskervilles.htm", "Arthur Conan Doyle", "The Hound of the Baskervilles", true}, SplitCase{"Emma.htm", "Emma", "Emma", true}, SplitCase{"Austen-Emma.pdf", "Austen", "Emma", true}, SplitCase{"Jean-Paul Sartre - Nausea.htm", "Jean-Paul Sartre", "Nausea", true}, SplitCase{"A - B - C.htm", "A", "B - C", true}, SplitCase{"J. Smith - Notes", "J. Smith", "", true}, SplitCase{"README", "", "", false}, SplitCase{"Smith - Notes", "Smith", "", false}, SplitCase{"Book.v2.htm", "Book.v2", "Book.v2", true}, SplitCase{"-Leading dash.htm", "", "Leading dash", true}, SplitCase{"Trailing-.htm", "Trailing", "", true}, SplitCase{" \tSpaced  -  Out\r\n.htm", "Spaced", "Out", true}, SplitCase{"100% \"Quoted\" - It's.htm", "100% \"Quoted\"", "It's", true}, SplitCase{"Pushkin - Story.fb2.zip", "Pushkin", "Story", true}, SplitCase{"Story.fb2.zip", "Story", "Story", true}, SplitCase{"A - Notes.zip.fb2", "A", "Notes.zip", true}));

struct ShownCase {
    const char* label;
    std::string name;
    std::string shown;
};

class ShownNames : public ::testing::TestWithParam<ShownCase> { };

// What the list shows reads in the order of the name's bytes: nothing in a name may reorder
// or break the line, and what is plain text stays as it is.
TEST_P(ShownNames, ShowEveryCharacterWhereItStands)
{
    EXPECT_EQ(ShownName(GetParam().name), GetParam().shown) << GetParam().label;
}

// Characters that steer text direction, U+202A to U+202E and U+2066 to U+2069, each become U+FFFD.
// Control characters become their visible pictures, the code added to U+2400: a line feed, 0x0A,
// gives U+240A; delete has its own picture at U+2421. The three Unicode line breaks give U+2424.
// U+202F, U+2065 and U+206A sit just outside the replaced ranges and must be kept, which pins the
// ends of those ranges.
INSTANTIATE_TEST_SUITE_P(
    Names, ShownNames,
    ::testing::Values(ShownCase{"right-to-left override", "Invoice\u202Efdp", "Invoice\uFFFDfdp"},
                      ShownCase{"every embedding and override", "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf"},
                      ShownCase{"isolates", "a\u2066b\u2067c\u2068d\u2069", "a\uFFFDb\uFFFDc\uFFFDd\uFFFD"},
                      ShownCase{"control characters", "a\nb\tc\x7F\x01", "a\u240Ab\u2409c\u2421\u2401"},
                      ShownCase{"line breaks of Unicode", "a\u0085b\u2028c\u2029", "a\u2424b\u2424c\u2424"},
                      ShownCase{"plain text and neighbours kept", "\u0141\u00F3d\u017A \u2013 caf\u00E9\u202F\u2065\u206A", "\u0141\u00F3d\u017A \u2013 caf\u00E9\u202F\u2065\u206A"},
                      ShownCase{"bytes that are not UTF-8 left to the window", "bad \xFF\xE2\x80", "bad \xFF\xE2\x80"}),
    [](const testing::TestParamInfo<ShownCase>& info) { return "case" + std::to_string(info.index); });

class BookRecordStore : public ::testing::Test {
protected:
    static std::string Key(const std::string& volume, const std::string& file)
    {
        // Spells out the layout the records use; a change to one without the other makes these
        // tests look at the wrong key.
        return std::string(kProgramKey) + "\\Books\\" + volume + "\\" + file;
    }
    // The stored number, or nothing when the key cannot be opened or the value is missing.
    static std::optional<std::int32_t> Stored(const std::string& key, const char* name)
    {
        // A missing value yields the default passed in, so the value is read twice with different
        // defaults. A stored 45 gives 45 both times; a missing one gives 11111 and 22222, which
        // differ.
        std::int32_t first = 0;
        std::int32_t second = 0;
        if (!RegistryReadDword(RegRoot::CurrentUser, key, name, first, 11111)
            || !RegistryReadDword(RegRoot::CurrentUser, key, name, second, 22222) || first != second)
            return std::nullopt;
        return first;
    }
    static std::string StoredText(const std::string& key, const char* name)
    {
        char buffer[256] = {};
        std::size_t length = 0;
        RegistryReadValue(CCurrentUserRegistryObject(), key, name, buffer, sizeof buffer, length);
        // Built with the length the read reports, so a terminating null that was stored stays in
        // the result and can be compared.
        return std::string(buffer, length);
    }
    static bool KeyExists(const std::string& key)
    {
        std::int32_t ignored = 0;
        return RegistryReadDword(RegRoot::CurrentUser, key, "Version", ignored, 0);
    }

    ScopedConfigHome m_home;
};

// What the library holds: records, stored together by StoreReadingStates.
using Records = std::vector<std::unique_ptr<CBookRecord>>;

Records Listed(std::initializer_list<std::pair<std::string, std::string>> books)
{
    Records records;
    for (const auto& [volume, file] : books)
        records.push_back(std::make_unique<CBookRecord>(volume, file));
    return records;
}

TEST_F(BookRecordStore, FirstListingStoresDefaultsWithVersionOne)
{
    const std::string key = Key("Classics", "Jane Austen - Emma.htm");
    const Records books = Listed({{"Classics", "Jane Austen - Emma.htm"}});
    EXPECT_TRUE(books[0]->IsValid());
    EXPECT_FALSE(KeyExists(key)); // reading stores nothing
    // A valid book with nothing stored needs storing even though no state was set on it; this is
    // how the defaults checked below reach the store.
    EXPECT_TRUE(books[0]->NeedsStoring());
    EXPECT_TRUE(StoreReadingStates(books));
    EXPECT_FALSE(books[0]->NeedsStoring());
    // Eleven characters and the terminating null, which is stored as part of the value.
    EXPECT_EQ(StoredText(key, "Author"), std::string("Jane Austen\0", 12));
    EXPECT_EQ(StoredText(key, "Book Title"), std::string("Emma\0", 5));
    EXPECT_EQ(Stored(key, "Version"), 1);
    EXPECT_EQ(Stored(key, "IsReading"), 0);
    EXPECT_EQ(Stored(key, "Percentage Complete"), 0);
    EXPECT_EQ(Stored(key, "BookMarkCurrent"), 0);
    EXPECT_EQ(Stored(key, "FontSize"), 2);
    EXPECT_EQ(Stored(key, "ScollTime"), 287);
    EXPECT_EQ(Stored(key, "FullScreen"), 0);
    EXPECT_EQ(Stored(key, "WindowRect.X"), -1);
    EXPECT_EQ(Stored(key, "WindowRect.Y"), -1);
    EXPECT_EQ(Stored(key, "WindowRect.CX"), 0);
    EXPECT_EQ(Stored(key, "WindowRect.CY"), 0);
}

// Also after an earlier store: a record stored once still writes each state given since,
// and only the books whose state changed.
TEST_F(BookRecordStore, GivenStatesReachTheStoreAndLoadBack)
{
    const Records books = Listed({{"Classics", "Emma.htm"}, {"Classics", "Persuasion.htm"}});
    EXPECT_TRUE(StoreReadingStates(books));
    // Differs from the defaults checked in the test above, so a value lost in writing or loading
    // shows up in the comparison. The comma and quotes test that text comes back unaltered.
    const ReadingState state{{1, 45}, 1234, {10, 20, 810, 620}, 4, 50, 1, "a place, \"quoted\"", 640};
    books[0]->SetState(state);
    EXPECT_TRUE(books[0]->NeedsStoring());
    EXPECT_FALSE(books[1]->NeedsStoring());
    // Changed behind the record's back: if the unchanged second book were written again, its own
    // default of 2 would replace this 3.
    RegistryWriteDword(CCurrentUserRegistryObject(), Key("Classics", "Persuasion.htm"), "FontSize", 3);
    EXPECT_TRUE(StoreReadingStates(books));

    // A new record has to take its state from the store, not from the memory of the one that was
    // changed.
    EXPECT_EQ(CBookRecord("Classics", "Emma.htm").State(), state);
    EXPECT_EQ(Stored(Key("Classics", "Persuasion.htm"), "FontSize"), 3); // not written again
}

// A stored Version of 0 or less (or none) means the other stored values are ignored and
// overwritten by the next store; any Version above 0 is read and stored back as 1.
class VersionRule : public BookRecordStore, public ::testing::WithParamInterface<std::optional<std::int32_t>> { };

TEST_P(VersionRule, DecidesWhetherStoredStateIsRead)
{
    const std::optional<std::int32_t> version = GetParam();
    const std::string key = Key("Vol", "Emma.htm");
    const CCurrentUserRegistryObject reg;
    RegistryWriteDword(reg, key, "Percentage Complete", 100);
    RegistryWriteDword(reg, key, "FontSize", 4);
    if (version)
        RegistryWriteDword(reg, key, "Version", *version);
    // With Version 7 the planted 100 and 4 are read; with -3, 0 or no Version the record falls
    // back to the defaults 0 and 2.
    const bool read = version && *version > 0;
    const Records books = Listed({{"Vol", "Emma.htm"}});
    EXPECT_EQ(books[0]->State().progress.percent, read ? 100 : 0);
    EXPECT_EQ(books[0]->State().textSize, read ? 4 : 2);
    EXPECT_EQ(books[0]->HasStoredState(), read);
    // 7 differs from both the planted 100 and the default 0, so each case has a change to write,
    // and a leftover 100 would be noticed.
    books[0]->SetState({{1, 7}});
    EXPECT_TRUE(StoreReadingStates(books));
    EXPECT_EQ(Stored(key, "Version"), 1);
    EXPECT_EQ(Stored(key, "Percentage Complete"), 7);
}

INSTANTIATE_TEST_SUITE_P(StoredVersions, VersionRule,
                         ::testing::Values(std::nullopt, std::optional<std::int32_t>(0), std::optional<std::int32_t>(-3),
                                           std::optional<std::int32_t>(1), std::optional<std::int32_t>(7)));

TEST_F(BookRecordStore, NameWithoutDotIsValidOnlyWithStoredState)
{
    {
        // The record is gone before the key is looked for, so a write made while destroying it
        // would be caught too.
        const Records readme = Listed({{"Vol", "README"}});
        EXPECT_FALSE(readme[0]->IsValid());
        EXPECT_FALSE(readme[0]->NeedsStoring());
        EXPECT_TRUE(StoreReadingStates(readme));
    }
    EXPECT_FALSE(KeyExists(Key("Vol", "README")));

    // A Version above 0 is all the stored state this needs; the name still has no dot.
    RegistryWriteDword(CCurrentUserRegistryObject(), Key("Vol", "NOTES"), "Version", 1);
    CBookRecord notes("Vol", "NOTES");
    EXPECT_TRUE(notes.IsValid());
}

// A backslash would make the name two key components: such a book is listed but its
// state is neither read nor written, so it cannot land on another book's key.
TEST_F(BookRecordStore, BackslashNameIsValidButNeverStored)
{
    // With backslashes as separators, this is also the key of a file b.htm in a volume Vol\a. The
    // values planted here must not show up in the record.
    RegistryWriteDword(CCurrentUserRegistryObject(), Key("Vol", "a\\b.htm"), "Version", 1);
    RegistryWriteDword(CCurrentUserRegistryObject(), Key("Vol", "a\\b.htm"), "IsReading", 1);
    {
        const Records books = Listed({{"Vol", "a\\b.htm"}});
        EXPECT_TRUE(books[0]->IsValid());
        EXPECT_FALSE(books[0]->CanStoreState());
        EXPECT_EQ(books[0]->State().progress.isReading, 0);
        // A change that would mark any storable book; here NeedsStoring stays false, and storing
        // still reports success because there is nothing to write.
        books[0]->SetState({{0, 55}});
        EXPECT_FALSE(books[0]->NeedsStoring());
        EXPECT_TRUE(StoreReadingStates(books));
    }
    EXPECT_EQ(Stored(Key("Vol", "a\\b.htm"), "Percentage Complete"), std::nullopt);

    // The volume is part of the key as well, so a backslash there rules out storing in the same
    // way.
    CBookRecord inOddVolume("Back\\slash", "Emma.htm");
    EXPECT_TRUE(inOddVolume.IsValid());
    EXPECT_FALSE(inOddVolume.CanStoreState());
}

// File names are bytes: odd ones are stored under their own key like any other.
TEST_F(BookRecordStore, OddFileNamesRoundTrip)
{
    // The names hold printf-style sequences, quotes, a leading dash, a line break and bytes that
    // are not UTF-8. The last is 251 + 4 = 255 bytes, the usual limit for a file name on Linux.
    for (const std::string& name : {std::string("100% %s %n \"q\" 'q'.htm"), std::string("-x - y.htm"),
                                    std::string("line\nbreak.htm"), std::string("bad \xff\xfe utf8.htm"),
                                    std::string(251, 'n') + ".htm"}) {
        const Records books = Listed({{"Vol", name}});
        books[0]->SetState({{0, 37}});
        EXPECT_TRUE(StoreReadingStates(books)) << name;
        EXPECT_EQ(CBookRecord("Vol", name).State().progress.percent, 37) << name;
    }
}

struct StatusCase {
    std::int32_t reading;
    std::int32_t percent;
    BookStatus status;
    std::string statusText;
    std::int32_t displayPercent;
    std::string percentText;
};

class DerivedTexts : public BookRecordStore, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(DerivedTexts, FollowReadingAndPercentage)
{
    const StatusCase& c = GetParam();
    CBookRecord book("Vol", "Emma.htm");
    book.SetState({{c.reading, c.percent}});
    EXPECT_EQ(book.GetStatus(), c.status);
    EXPECT_EQ(book.GetStatusText(), c.statusText);
    EXPECT_EQ(book.GetDisplayPercent(), c.displayPercent);
    EXPECT_EQ(book.GetPercentText(), c.percentText);
}

// Being read comes first, then 100 makes a book finished; anything else is unread. So a stored 60
// with reading at 0 is Unread and shows 0%, not 60%. Unlike the list's cell, GetPercentText does
// write out 0%.
INSTANTIATE_TEST_SUITE_P(States, DerivedTexts, ::testing::Values(StatusCase{1, 0, BookStatus::Reading, "Yes", 0, "0%"}, StatusCase{1, 45, BookStatus::Reading, "Yes", 45, "45%"}, StatusCase{0, 100, BookStatus::Finished, "Finished", 100, "100%"}, StatusCase{0, 60, BookStatus::Unread, "No", 0, "0%"}));

TEST(BookRecordPaths, KeyUsesBackslashAndFileUsesSlash)
{
    // This test has no fixture to hold it; declared before the record, it is also destroyed after
    // it.
    ScopedConfigHome home;
    CBookRecord book("Classics", "Jane Austen - Emma.htm");
    EXPECT_EQ(book.GetRelativePath(), "Classics\\Jane Austen - Emma.htm");
    EXPECT_EQ(book.GetRelativeFilePath(), "Classics/Jane Austen - Emma.htm");
}

} // namespace
