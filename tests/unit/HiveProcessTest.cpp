// The hive shared with other processes: killed writers, concurrent writers, a held lock.

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "registry/Registry.h"
#include "tests/unit/ChildProcess.h"
#include "tests/unit/HiveFixture.h"

using namespace std::chrono_literals;

namespace {

// The workers and this process use the same key, so that writers contend for it and the test can
// read back what they stored.
constexpr const char* kKey = "Software\\Quorvane\\Folionex\\Stress";

// Returns SQLite's verdict, "ok" for a sound file, or "cannot open" if opening, preparing or
// stepping fails.
std::string IntegrityCheck(const std::filesystem::path& hive)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    sqlite3_stmt* check = nullptr;
    // Opened without the create flag: a missing hive must give "cannot open" and not a new empty
    // database that passes the check.
    if (sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    // Both calls accept null, so the path after a failed step needs no separate cleanup.
    sqlite3_finalize(check);
    sqlite3_close(db);
    return result;
}

// Every value PREFIX<n> for the reported numbers must hold n.
void ExpectAllStored(const std::string& prefix, const std::vector<long>& reported)
{
    // Misses are counted and reported once, as a lost file could otherwise print thousands of
    // failures.
    std::size_t missing = 0;
    for (const long n : reported) {
        // A read can succeed and still give the default when the key exists but the value does
        // not, so the number is compared too. The default of -1 is never a number the workers
        // report.
        std::int32_t value = -1;
        if (!RegistryReadDword(RegRoot::CurrentUser, kKey, prefix + std::to_string(n), value, -1) || value != n)
            ++missing;
    }
    EXPECT_EQ(missing, 0u) << "of " << reported.size() << " values reported written with prefix " << prefix;
}

// Takes one line of a worker's output: a number it wrote, or "done".
void Record(const std::string& line, std::vector<long>& reported)
{
    // A fatal failure here returns from this helper only; a caller that should stop has to ask
    // HasFatalFailure.
    ASSERT_EQ(line.find("failed"), std::string::npos) << line;
    if (line != "done")
        reported.push_back(std::stol(line));
}

} // namespace

TEST_F(HiveFixture, killedWriter_losesNothingItReported)
{
    // The seed differs on each run and is shown with a failure, so that the same pauses can be
    // tried again.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(5, 150);

    std::vector<long> reported;
    for (int round = 0; round < 6; ++round) {
        // Goes on after the last reported number, 42 after 41. A value written but not yet
        // reported when the writer died is simply written again with the same number.
        const long first = reported.empty() ? 0 : reported.back() + 1;
        CChildProcess writer({REGISTRY_WORKER, "count", kKey, "V", std::to_string(first)});
        ASSERT_TRUE(writer.Started());
        std::string line;
        // Waiting for the first number makes the kill land while the writer is at work and not
        // during its start.
        ASSERT_TRUE(writer.ReadLine(line, 20s)) << "the writer never wrote";
        Record(line, reported);
        // Kill at a random moment while it writes.
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause(random));
        while (std::chrono::steady_clock::now() < killAt && writer.ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now())))
            Record(line, reported);
        writer.Kill();
        // Lines already in the pipe outlive the writer. Each is a write it reported, so they must
        // be collected and checked as well.
        while (writer.ReadLine(line, 10s))
            Record(line, reported);
        // A writer that ended by itself would have tested nothing, so the round counts only if the
        // signal ended it.
        EXPECT_EQ(writer.Wait(), -1) << "the writer must have died by the signal";
    }

    ExpectAllStored("V", reported);
    EXPECT_EQ(IntegrityCheck(HiveFile()), "ok");
}

TEST_F(HiveFixture, twoWritersOnOneKey_noFailedWriteNoLostValue)
{
    // Both write to one key under different prefixes, so neither can hide a loss by overwriting
    // the other's value.
    CChildProcess first({REGISTRY_WORKER, "count", kKey, "A", "0", "2000"});
    CChildProcess second({REGISTRY_WORKER, "count", kKey, "B", "0", "2000"});
    ASSERT_TRUE(first.Started() && second.Started());

    std::vector<long> writtenA;
    std::vector<long> writtenB;
    bool doneA = false;
    bool doneB = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string line;
    while ((!doneA || !doneB) && std::chrono::steady_clock::now() < deadline) {
        // The short timeout lets the loop turn between the two pipes; waiting long on one could
        // leave the other writer blocked on a full pipe.
        while (!doneA && first.ReadLine(line, 5ms)) {
            Record(line, writtenA);
            doneA = line == "done";
        }
        while (!doneB && second.ReadLine(line, 5ms)) {
            Record(line, writtenB);
            doneB = line == "done";
        }
        if (HasFatalFailure())
            return; // a failed write: the worker has ended, there is nothing more to wait for
    }
    ASSERT_TRUE(doneA && doneB);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    // Guards against an empty success: with hardly a number reported, the writers would not have
    // competed.
    EXPECT_GT(writtenA.size(), 10u);
    EXPECT_GT(writtenB.size(), 10u);

    ExpectAllStored("A", writtenA);
    ExpectAllStored("B", writtenB);
    const auto key = HiveFor(RegRoot::CurrentUser).OpenKey(kKey);
    ASSERT_TRUE(key);
    std::vector<std::pair<std::string, HiveValue>> values;
    ASSERT_TRUE(key->EnumValues(values));
    // The sum shows that the key holds nothing besides the reported values, which the checks above
    // cannot tell.
    EXPECT_EQ(values.size(), writtenA.size() + writtenB.size());
}

// Several processes starting at once on a user who has no hive yet (the program and the
// registry tool at the first logon): one lays the new file out, the others use it, and none
// takes the half-made file for a damaged one.
TEST_F(HiveFixture, firstStartOfSeveralAtOnce_allUseOneNewHive)
{
    constexpr int kRounds = 20;
    constexpr int kProcesses = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A home of its own gives each round a user without a hive; 20 rounds of 8 processes make
        // 160 starts.
        const std::filesystem::path home = m_configHome / std::to_string(round);
        std::filesystem::create_directories(home);
        // Set before the workers start, as they inherit it. This process reads through it too,
        // while HiveFile() still names the fixture's folder, so the loop at the end uses the
        // round's own path.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        std::vector<std::unique_ptr<CChildProcess>> workers;
        // All workers are started before any output is read; reading one to its end first would
        // make them run in turn.
        for (int i = 0; i < kProcesses; ++i)
            workers.push_back(std::make_unique<CChildProcess>(std::vector<std::string>{REGISTRY_WORKER, "count", kKey, "P" + std::to_string(i), "0", "1"}));
        for (auto& worker : workers) {
            std::string line;
            std::vector<long> written;
            while (worker->ReadLine(line, 20s) && line != "done")
                Record(line, written);
            ASSERT_EQ(line, "done");
            EXPECT_EQ(worker->Wait(), 0);
        }
        for (int i = 0; i < kProcesses; ++i)
            ExpectAllStored("P" + std::to_string(i), {0});
        // A file set aside as corrupt would mean that one process had judged another's unfinished
        // hive.
        for (const auto& entry : std::filesystem::directory_iterator(home / "Folionex"))
            EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
    }
}

namespace {

// The scope is passed to the lock worker and also names the test; readable says whether a read
// gets through while that lock is held.
struct LockCase {
    const char* scope;
    bool readable;
};

class LockedHiveTest : public HiveFixture, public ::testing::WithParamInterface<LockCase> { };

} // namespace

TEST_P(LockedHiveTest, failsPastBusyTimeoutAndStaysIntact)
{
    // Another process creates the hive, so that none of this process's connections hold it.
    {
        CChildProcess seed({REGISTRY_WORKER, "count", kKey, "Before", "11", "0"});
        ASSERT_EQ(seed.Wait(), 0);
    }
    CChildProcess holder({REGISTRY_WORKER, "lock", GetParam().scope});
    std::string line;
    // The worker reports only once it holds the lock; going on sooner would let the calls below
    // slip in ahead of it.
    ASSERT_TRUE(holder.ReadLine(line, 20s));
    ASSERT_EQ(line, "locked");

    const CCurrentUserRegistryObject reg;
    std::int32_t value = 0;
    // The default differs from the stored 11, so the value shows which happened: 11 under the
    // write lock, -3 under the full one.
    EXPECT_EQ(RegistryReadDword(RegRoot::CurrentUser, kKey, "Before11", value, -3), GetParam().readable);
    EXPECT_EQ(value, GetParam().readable ? 11 : -3);
    EXPECT_FALSE(RegistryWriteDword(reg, kKey, "During", 12));

    // The end of its input is what tells the holder to let go and exit; the wait makes sure the
    // lock is gone before the next read.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);

    EXPECT_TRUE(RegistryReadDword(RegRoot::CurrentUser, kKey, "Before11", value, -3));
    EXPECT_EQ(value, 11);
    // This read succeeds although there is no such value: the key exists, so the default comes
    // back with true.
    EXPECT_TRUE(RegistryReadDword(RegRoot::CurrentUser, kKey, "During", value, -3));
    EXPECT_EQ(value, -3) << "the failed write must not land later";
    EXPECT_TRUE(RegistryWriteDword(reg, kKey, "After", 13));
    // The holder's transaction has to leave no trace, just as the write refused meanwhile has to
    // leave none.
    EXPECT_FALSE(HiveFor(RegRoot::CurrentUser).OpenKey("Lock holder")) << "the holder's change was not committed";
    EXPECT_EQ(IntegrityCheck(HiveFile()), "ok");
}

// A writer holding its transaction blocks writers only; an exclusive lock blocks readers too.
INSTANTIATE_TEST_SUITE_P(Scopes, LockedHiveTest,
                         ::testing::Values(LockCase{"write", true}, LockCase{"all", false}),
                         [](const auto& info) { return std::string(info.param.scope); });
