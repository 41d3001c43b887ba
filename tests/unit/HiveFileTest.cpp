// Where the hive lives, and what becomes of a hive file that is not a sound hive.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include "registry/Registry.h"
#include "tests/unit/ChildProcess.h"
#include "tests/unit/HiveFixture.h"

namespace {

// A file that cannot be opened reads as an empty string, so a caller that needs content has to
// check for it.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // A new configuration home has no program folder yet, and opening the stream would not create
    // it.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Environment variables belong to the whole process, so a test that changes one must put it back
// for the tests after it. The destructor does so even when an assertion leaves the test early.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name)
        : m_name(name)
    {
        // The text is copied because a later setenv may invalidate the pointer from getenv. An
        // empty optional means the variable was not set, which differs from set to nothing.
        if (const char* value = std::getenv(name))
            m_saved = value;
    }
    ~EnvironmentVariable()
    {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps over a newer value.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    // Null removes the variable; an empty string sets it to nothing.
    void Set(const char* value)
    {
        if (value)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* m_name;
    std::optional<std::string> m_saved;
};

struct DamageCase {
    const char* label;
    // Leaves a damaged hive file at the given path.
    std::function<void(const std::filesystem::path&)> damage;
};

// A hive of real data written by another process (so this one holds no connection to it),
// its write-ahead log folded into the file; returns the file's bytes.
std::string WrittenHive(const std::filesystem::path& hive)
{
    CChildProcess writer({REGISTRY_WORKER, "count", "Software\\Damage", "V", "0", "50"});
    EXPECT_EQ(writer.Wait(), 0);
    sqlite3* db = nullptr;
    // Folding in the log matters because the damage cases read and rewrite the main file alone.
    // Data still in the log would be missing from the bytes, and a log left beside the file could
    // be replayed over the damage. Closing the last connection removes the log, which is checked
    // next.
    sqlite3_open(hive.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(std::filesystem::exists(hive.string() + "-wal"));
    std::string bytes = ReadFile(hive);
    // Makes sure there is data past offset 4096, where one of the damage cases begins.
    EXPECT_GT(bytes.size(), 8192u);
    return bytes;
}

// The hive cut to a fraction of its length (never to nothing: an empty file is a new hive).
DamageCase Truncated(const char* label, double fraction)
{
    // The fraction is captured by value, since the function has returned long before the damage is
    // done.
    return {label, [fraction](const std::filesystem::path& hive) {
                const std::string bytes = WrittenHive(hive);
                // The product is rounded down: 0.001 of 12,288 bytes leaves 12.
                WriteFile(hive, bytes.substr(0, std::max<std::size_t>(1, bytes.size() * fraction)));
            }};
}

class DamagedHiveTest : public HiveFixture, public ::testing::WithParamInterface<DamageCase> { };
class FullDiskHiveTest : public HiveFixture { };

} // namespace

// This test does without the hive fixture, as it only computes paths and opens no hive; it
// therefore guards the two variables itself.
TEST(HivePathTest, followsXdgConfigHomeElseHome)
{
    EnvironmentVariable xdg("XDG_CONFIG_HOME");
    EnvironmentVariable home("HOME");
    home.Set("/home/reader");
    // An empty or a relative XDG_CONFIG_HOME counts as unset. As the variable changes on each
    // pass, HivePath has to read it afresh and not remember an earlier answer.
    const struct {
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/tmp/config", "/tmp/config/Folionex/user.hive"},
        {nullptr, "/home/reader/.config/Folionex/user.hive"},
        {"", "/home/reader/.config/Folionex/user.hive"},
        {"relative/config", "/home/reader/.config/Folionex/user.hive"},
    };
    for (const auto& c : cases) {
        xdg.Set(c.xdg);
        EXPECT_EQ(HivePath(RegRoot::CurrentUser), c.expected) << (c.xdg ? c.xdg : "unset");
    }
    // The machine hive has a fixed place, whatever the two variables hold.
    EXPECT_EQ(HivePath(RegRoot::LocalMachine), "/etc/folionex/machine.hive");
}

TEST_P(DamagedHiveTest, isMovedAsideAndAFreshHiveUsed)
{
    // The damage must be done before the first registry call, so that this process meets the file
    // as damaged.
    GetParam().damage(HiveFile());
    const std::string damaged = ReadFile(HiveFile());
    ASSERT_FALSE(damaged.empty());

    // Starts at 0 so that the 4 found afterwards shows that the failed read filled in the default.
    std::int32_t value = 0;
    EXPECT_FALSE(RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "BookNdx", value, 4));
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(std::filesystem::exists(HiveFile())) << "a read creates no hive";

    std::vector<std::filesystem::path> aside;
    // Gathers whatever else is in the folder. Expecting exactly one file also rules out a second
    // copy put aside or a stray log.
    for (const auto& entry : std::filesystem::directory_iterator(HiveFile().parent_path()))
        if (entry.path().filename() != HiveFile().filename())
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    // The name ends in a UTC stamp: eight digits, T, six digits and Z.
    EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                 std::regex(R"(user\.hive\.corrupt-\d{8}T\d{6}Z)")))
        << aside[0];
    // Compared inside EXPECT_TRUE so that a failure does not print both files in full.
    EXPECT_TRUE(ReadFile(aside[0]) == damaged) << "the damaged file is kept as it was";

    // The first write lays out the new hive. The file put aside is compared once more below,
    // because the write must not touch it either.
    EXPECT_TRUE(RegistryWriteDword(CCurrentUserRegistryObject(), kProgramKey, "BookNdx", 2));
    EXPECT_TRUE(RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "BookNdx", value, 4));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(ReadFile(aside[0]) == damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedHiveTest,
    ::testing::Values(
        DamageCase{"notADatabase",
                   [](const std::filesystem::path& hive) {
                       WriteFile(hive, std::string(5000, 'x') + "\nnot a database\n");
                   }},
        DamageCase{"anotherProgramsDatabase",
                   [](const std::filesystem::path& hive) {
                       // This is a sound SQLite file, so validity alone does not make a hive:
                       // another program's tables must be moved aside, not added to.
                       std::filesystem::create_directories(hive.parent_path());
                       sqlite3* db = nullptr;
                       sqlite3_open(hive.c_str(), &db);
                       sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')", nullptr,
                                    nullptr, nullptr);
                       sqlite3_close(db);
                   }},
        DamageCase{"damagedPages",
                   [](const std::filesystem::path& hive) {
                       std::string bytes = WrittenHive(hive);
                       // Changes offsets 4096, 4103, 4110 and so on, leaving the file header
                       // intact, so that a look at the header alone would not notice.
                       for (std::size_t i = 4096; i < bytes.size(); i += 7)
                           bytes[i] = static_cast<char>(0xA5);
                       WriteFile(hive, bytes);
                   }},
        DamageCase{"headerBytesFlipped",
                   [](const std::filesystem::path& hive) {
                       std::string bytes = WrittenHive(hive);
                       // Offsets 0 and 5 lie in SQLite's signature text, 16 in the page size and
                       // 21 in a byte the format fixes at 64.
                       for (const std::size_t i : {0, 5, 16, 21})
                           bytes[i] = static_cast<char>(~bytes[i]);
                       WriteFile(hive, bytes);
                   }},
        DamageCase{"randomBytes",
                   [](const std::filesystem::path& hive) {
                       // The fixed seed gives the same bytes on every run, so a failure can be
                       // repeated.
                       std::mt19937 random(7);
                       std::string bytes(12288, '\0');
                       for (char& byte : bytes)
                           byte = static_cast<char>(random());
                       WriteFile(hive, bytes);
                   }},
        Truncated("truncatedToTheHeader", 0.001),
        Truncated("truncatedAfterTheFirstPage", 0.3),
        Truncated("truncatedNearTheEnd", 0.8)),
    [](const auto& info) { return std::string(info.param.label); });

// A disk that fills up: a write that cannot land is reported as failed, what was reported
// written before reads back whole, and the hive stays sound. (Whether the failed write itself
// is there afterwards is SQLite's to decide: an I/O error during a commit leaves it open.)
TEST_F(FullDiskHiveTest, aWriteThatCannotLandIsNotReportedDone)
{
    const CCurrentUserRegistryObject reg;
    // Written before the limit is set, this value must survive the failures that follow.
    ASSERT_TRUE(RegistryWriteDword(reg, kProgramKey, "BookNdx", 3));
    const auto size = std::filesystem::file_size(HiveFile());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that SQLite can report, so this must come before the limit.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    // Only the soft limit is lowered, since an ordinary process could not raise a lowered hard
    // limit again. The margin of 64 KiB is four chunks.
    full.rlim_cur = size + 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);

    const std::vector<std::uint8_t> chunk(16 * 1024, 0x5A);
    std::vector<std::string> landed;
    bool failed = false;
    // 64 chunks would be 1 MiB, far above the margin, so a write has to fail before the loop runs
    // out.
    for (int n = 0; n < 64 && !failed; ++n) {
        const std::string name = "Chunk" + std::to_string(n);
        if (RegistryWriteBinary(reg, "Software\\Full", name, chunk.data(), chunk.size()))
            landed.push_back(name);
        else
            failed = true;
    }
    // Limit and handler are put back before the next assertion can leave the test, as both apply
    // to the whole process and to the tests after it.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    ASSERT_TRUE(failed) << "the limit never stopped a write";

    std::vector<std::uint8_t> buffer(chunk.size());
    std::size_t stored = 0;
    for (const std::string& name : landed) {
        ASSERT_TRUE(RegistryReadValue(reg, "Software\\Full", name, buffer.data(), buffer.size(), stored)) << name;
        EXPECT_EQ(buffer, chunk) << name;
    }
    std::int32_t value = 0;
    EXPECT_TRUE(RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "BookNdx", value, 0));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(RegistryWriteDword(reg, kProgramKey, "BookNdx", 4)) << "writes land again once there is room";

    // A connection of the test's own checks the file itself rather than what the registry code
    // says of it. SQLite answers with the single row "ok" if it finds nothing wrong.
    sqlite3* db = nullptr;
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_open(HiveFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    // The statement goes first, because sqlite3_close refuses while one is still open.
    sqlite3_finalize(check);
    sqlite3_close(db);
}
