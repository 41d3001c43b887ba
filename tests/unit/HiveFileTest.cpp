// Where the hive lives, and what becomes of a hive file that is not a sound hive.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "registry/Registry.h"
#include "tests/unit/ChildProcess.h"
#include "tests/unit/HiveFixture.h"

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name) : m_name(name)
    {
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
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    void Set(const char* value)
    {
        if (value)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

struct DamageCase {
    const char* label;
    // Leaves a damaged hive file at the given path.
    std::function<void(const std::filesystem::path&)> damage;
};

class DamagedHiveTest : public HiveFixture, public ::testing::WithParamInterface<DamageCase> {};

} // namespace

TEST(HivePathTest, followsXdgConfigHomeElseHome)
{
    EnvironmentVariable xdg("XDG_CONFIG_HOME");
    EnvironmentVariable home("HOME");
    home.Set("/home/reader");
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
    EXPECT_EQ(HivePath(RegRoot::LocalMachine), "/etc/folionex/machine.hive");
}

TEST_P(DamagedHiveTest, isMovedAsideAndAFreshHiveUsed)
{
    GetParam().damage(HiveFile());
    const std::string damaged = ReadFile(HiveFile());
    ASSERT_FALSE(damaged.empty());

    std::int32_t value = 0;
    EXPECT_FALSE(RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "BookNdx", value, 4));
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(std::filesystem::exists(HiveFile())) << "a read creates no hive";

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(HiveFile().parent_path()))
        if (entry.path().filename() != HiveFile().filename())
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                 std::regex(R"(user\.hive\.corrupt-\d{8}T\d{6}Z)")))
        << aside[0];
    EXPECT_TRUE(ReadFile(aside[0]) == damaged) << "the damaged file is kept as it was";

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
                       std::filesystem::create_directories(hive.parent_path());
                       sqlite3* db = nullptr;
                       sqlite3_open(hive.c_str(), &db);
                       sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')", nullptr,
                                    nullptr, nullptr);
                       sqlite3_close(db);
                   }},
        DamageCase{"damagedPages",
                   [](const std::filesystem::path& hive) {
                       // Written by another process, so that this one holds no connection to it.
                       CChildProcess writer({REGISTRY_WORKER, "count", "Software\\Damage", "V", "0", "50"});
                       ASSERT_EQ(writer.Wait(), 0);
                       // The last connection to close moves the write-ahead log into the file.
                       sqlite3* db = nullptr;
                       sqlite3_open(hive.c_str(), &db);
                       sqlite3_exec(db, "PRAGMA wal_checkpoint", nullptr, nullptr, nullptr);
                       sqlite3_close(db);
                       ASSERT_FALSE(std::filesystem::exists(hive.string() + "-wal"));
                       std::string bytes = ReadFile(hive);
                       ASSERT_GT(bytes.size(), 8192u);
                       for (std::size_t i = 4096; i < bytes.size(); i += 7)
                           bytes[i] = static_cast<char>(0xA5);
                       WriteFile(hive, bytes);
                   }}),
    [](const auto& info) { return std::string(info.param.label); });
