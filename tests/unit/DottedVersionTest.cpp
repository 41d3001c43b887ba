/*
 * Checks the rules that decide whether an update is offered, from where it may be fetched and what
 * the user is told. Version texts are compared component by component, and the same comparison
 * decides whether the library title carries a notice. The other tests pin exact message texts, the
 * addresses built for update files, the hosts allowed without encryption, and the splitting of an
 * installer's path. Every test works on values in memory and needs no connection, and none depends
 * on another having run.
 */
#include <string>

#include <gtest/gtest.h>

#include "update/core/DottedVersion.h"
#include "update/core/OwnVersion.h"
#include "update/core/UpdateLocation.h"
#include "update/core/UpdateTexts.h"

namespace {

struct VersionCase {
    const char* first;
    const char* second;
    int expected;
};

class CompareDottedVersionsTest : public testing::TestWithParam<VersionCase> { };

TEST_P(CompareDottedVersionsTest, ComparesComponentsAsNumbers)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(CompareDottedVersions(c.first, c.second), c.expected) << c.first << " vs " << c.second;
}

// 1, 0 and -1 give the order; -21 means the first text is malformed and -22 the second, and with
// both malformed the first is reported. Missing components count as zero, empty ones are skipped
// (".1..2." equals "1.2"), and a number too large is held at 2147483647. Five components, a sign
// or trailing white space make a text malformed.
INSTANTIATE_TEST_SUITE_P(Cases, CompareDottedVersionsTest, testing::Values(VersionCase{"1.0.5.2", "1.0.5.1", 1}, VersionCase{"1.10", "1.9.0.0", 1}, VersionCase{"1.9", "1.10", -1}, VersionCase{"2.1", "2.1.0.0", 0}, VersionCase{"1.47", "1.46", 1}, VersionCase{".1..2.", "1.2", 0}, VersionCase{"007.1", "7.1", 0}, VersionCase{"99999999999", "2147483647", 0}, VersionCase{"1.2.3.4.5", "1.0", -21}, VersionCase{"1.a", "1.0", -21}, VersionCase{"1.46\n", "1.46", -21}, VersionCase{"", "1.0", -21}, VersionCase{"...", "1.0", -21}, VersionCase{"-1", "1.0", -21}, VersionCase{"1.0", "1.0 ", -22}, VersionCase{"x", "y", -21}));

TEST(ConsistsOfDigits, OnlyZeroToNine)
{
    EXPECT_TRUE(ConsistsOfDigits(""));
    EXPECT_TRUE(ConsistsOfDigits("0123456789"));
    EXPECT_FALSE(ConsistsOfDigits("12 "));
    EXPECT_FALSE(ConsistsOfDigits("+1"));
    EXPECT_FALSE(ConsistsOfDigits("\xd9\xa1")); // a digit of another script
}

TEST(OwnVersion, WrittenWithTwoComponentsWhenTheLastTwoAreZero)
{
    EXPECT_EQ(FileVersionTextOf("1.46.0.0"), "1.46");
    EXPECT_EQ(FileVersionTextOf("1.0.5.1"), "1.0.5.1");
    EXPECT_EQ(FileVersionTextOf("1.0.0.3"), "1.0.0.3");
    EXPECT_EQ(FileVersionTextOf("0.0.0.0"), "");
    EXPECT_EQ(FileVersionTextOf("1.46"), "");
    EXPECT_EQ(FileVersionTextOf("1.65536.0.0"), "");
    EXPECT_EQ(FileVersionTextOf("1..0.0"), "");
    // The build's own version.
    EXPECT_EQ(ReadOwnFileVersion(), "1.46");
}

struct TitleCase {
    const char* own;
    const char* server; // what the server offers
    const char* title;
};

class LibraryTitleTest : public testing::TestWithParam<TitleCase> { };

// The title as the quiet check builds it: the notice only for a newer server version.
TEST_P(LibraryTitleTest, ShowsTheNoticeOnlyForANewerVersion)
{
    const TitleCase& c = GetParam();
    // Only 1 counts as newer. The negative codes for malformed text fall through to a title
    // without the notice, as "1.47\n" from the server does.
    const bool newer = CompareDottedVersions(ServerVersionText(c.server), c.own) == 1;
    EXPECT_EQ(LibraryTitle(c.own, newer ? FirstFive(c.server) : std::string()), c.title);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryTitleTest, testing::Values(TitleCase{"1.0.5.1", "1.0.6", "Folionex v1.0.5 - NEW UPDATE Available: v1.0.6 Please Use 'Options' -> 'Check for Updates..'"}, TitleCase{"1.0.12.3", "1.0.12.3", "Folionex v1.0.1"}, TitleCase{"2.3", "", "Folionex v2.3"}, TitleCase{"1.0.5.1", "1.0.5.1", "Folionex v1.0.5"}, TitleCase{"1.46", "1.47\n", "Folionex v1.46"}, TitleCase{"", "1.47", "Folionex v"}));

TEST(UpdateTexts, QuestionNamesTheFirstFiveCharactersAsText)
{
    EXPECT_EQ(UpdateQuestion("1.0.5.2"), "Version 1.0.5 is available . Do you wish to update now?");
    // Percent signs must come out unchanged: the version is inserted as text and is not used as a
    // format string.
    EXPECT_EQ(UpdateQuestion("%s%n"), "Version %s%n is available . Do you wish to update now?");
}

TEST(UpdateTexts, EachResultHasItsMessage)
{
    EXPECT_EQ(UpdateResultMessage(UpdateNoConnection), "Error could not connect to the internet!");
    EXPECT_EQ(UpdateResultMessage(UpdateOpenFailed), "Error could not connect to the internet Session!");
    EXPECT_EQ(UpdateResultMessage(UpdateVersionUnread), "Error could not Check Version!");
    EXPECT_EQ(UpdateResultMessage(UpdateDownloadFailed), "Unable to download update!");
    EXPECT_EQ(UpdateResultMessage(UpdateNoOwnVersion), "Could not write temp file!");
    EXPECT_EQ(UpdateResultMessage(UpdateNotNewer), "Latest Version already installed");
    EXPECT_EQ(UpdateResultMessage(UpdateDeclined), "Update Cancelled");
    EXPECT_EQ(UpdateResultMessage(UpdateNotVerified), "The downloaded update could not be verified and was not started.");
    EXPECT_EQ(UpdateResultMessage(UpdateStartFailed), "Unable to start the update installer.");
    // A code outside the known results gets the general message.
    EXPECT_EQ(UpdateResultMessage(42), "Unknown error trying to update");
}

TEST(UpdateLocation, FilesLieBehindDoubledSlashes)
{
    const std::string base = UpdateBaseAddress("https://www.quorvane.example");
    EXPECT_EQ(base, "https://www.quorvane.example//Folionex");
    EXPECT_EQ(UpdateFileAddress(base, kVersionFile), "https://www.quorvane.example//Folionex//update.txt");
}

TEST(UpdateLocation, PlainHttpOnlyToThisMachine)
{
    EXPECT_TRUE(IsPermittedUpdateAddress("https", "www.quorvane.example"));
    for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "::1"})
        EXPECT_TRUE(IsPermittedUpdateAddress("http", host)) << host;
    // Near misses of the loopback range: a name that merely begins like an address, an octet above
    // 255, only three octets, and neighbouring addresses.
    for (const char* host : {"www.quorvane.example", "128.0.0.1", "127.0.0.1.example", "127.0.0.256", "127.0.0",
                             "10.0.0.1", "::2", "127.example", ""})
        EXPECT_FALSE(IsPermittedUpdateAddress("http", host)) << host;
    EXPECT_FALSE(IsPermittedUpdateAddress("ftp", "127.0.0.1"));
    EXPECT_FALSE(IsPermittedUpdateAddress("file", ""));
    EXPECT_FALSE(IsPermittedUpdateAddress("https", ""));
}

TEST(UpdateLocation, AVersionFileEndsAtANul)
{
    // The length of 12 carries the NUL and what follows it into the view. A newline, by contrast,
    // is kept, and the comparison then rejects the text.
    EXPECT_EQ(ServerVersionText(std::string_view("1.47\0garbage", 12)), "1.47");
    EXPECT_EQ(ServerVersionText("1.47\n"), "1.47\n");
}

TEST(UpdateLocation, SplitExecutablePathNeedsAnInstaller)
{
    std::string folder;
    std::string file;
    ASSERT_TRUE(SplitExecutablePath(std::string("/tmp/x/") + std::string(kInstallerFile), folder, file));
    EXPECT_EQ(folder, "/tmp/x/");
    EXPECT_EQ(file, kInstallerFile);
    // The folder still holds "/tmp/x/" from the call before, so this also shows that a bare file
    // name clears it.
    ASSERT_TRUE(SplitExecutablePath(kInstallerFile, folder, file));
    EXPECT_EQ(folder, "");
    EXPECT_EQ(file, kInstallerFile);
    EXPECT_FALSE(SplitExecutablePath("/tmp/x/update.txt", folder, file));
}

} // namespace
