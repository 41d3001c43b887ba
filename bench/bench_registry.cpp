// The registry operations against a raw prepared SQLite select of the same value on the same
// hive, measured in the same run. Targets: a typed read within 3x the raw select; an unchanged
// write within 2x a typed read. A record's eight values are read both one by one and from one
// snapshot of the key.

#include <array>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "registry/SqliteHive.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"

#include "BenchReport.h"
#include "BenchmarkMedians.h"

namespace {

// Times typed registry reads and writes, deletes of whole key trees and runs of folionex-reg, and
// compares them with baselines from the same run. main first fills a hive under a temporary config
// folder, since the record benchmarks expect kBookKey and its values to exist, then runs the
// registered functions and hands their medians to ReportRatios. Raw and typed reads share kBookKey
// and kRecordValues, so both fetch the same data. The tree benchmarks build their own key and
// delete it again. ReportRatios finds results by benchmark name, so a renamed benchmark needs its
// row there changed too.
const std::string kBookKey = BookKey("Jane Austen - Emma");
constexpr std::array<const char*, 8> kRecordValues = {"IsReading", "Percentage Complete", "Version", "BookMarkCurrent",
                                                      "FontSize", "ScollTime", "FullScreen", "WindowRect.X"};

// A second connection that selects a value the shortest way the tables allow.
class CRawSelect {
public:
    CRawSelect()
    {
        // The read-only flag does not create a missing database, so the hive file has to exist by
        // now; main's writes come before any benchmark runs.
        sqlite3_open_v2(HivePath(RegRoot::CurrentUser).c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v3(m_db,
                           "SELECT vals.type, vals.data FROM vals JOIN keys ON vals.key = keys.id"
                           " WHERE keys.path = ?1 AND vals.name = ?2",
                           -1, SQLITE_PREPARE_PERSISTENT, &m_select, nullptr);
    }
    ~CRawSelect()
    {
        // The statement goes first: sqlite3_close refuses to close a connection that still has an
        // unfinalized statement.
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }
    CRawSelect(const CRawSelect&) = delete;
    CRawSelect& operator=(const CRawSelect&) = delete;

    // Gives 0 when the row is missing or its data is not exactly four bytes long, so a missing
    // value and a stored 0 look the same to the caller.
    std::int32_t Read(const std::string& key, const char* name)
    {
        std::int32_t value = 0;
        // SQLITE_STATIC makes SQLite keep the pointers without copying the text. Both strings must
        // stay alive until the step below is done, and each call binds both again before stepping.
        sqlite3_bind_text(m_select, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_select, 2, name, -1, SQLITE_STATIC);
        // Bind parameters count from 1 but result columns from 0, so column 1 is vals.data. The
        // length is checked before memcpy takes four bytes from the blob.
        if (sqlite3_step(m_select) == SQLITE_ROW && sqlite3_column_bytes(m_select, 1) == 4)
            std::memcpy(&value, sqlite3_column_blob(m_select, 1), 4);
        // Ends the select, and with it the read transaction that could hold up the write
        // benchmarks, and readies the statement for the next call.
        sqlite3_reset(m_select);
        return value;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
};

// The connection is opened and the statement prepared before the loop, so the baseline times only
// bind, step and reset.
void RawSelect(benchmark::State& state)
{
    CRawSelect raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.Read(kBookKey, "BookMarkCurrent"));
}

void RawSelectEight(benchmark::State& state)
{
    CRawSelect raw;
    for (auto _ : state)
        for (const char* name : kRecordValues)
            benchmark::DoNotOptimize(raw.Read(kBookKey, name));
}

void TypedRead(benchmark::State& state)
{
    std::int32_t value = 0;
    for (auto _ : state) {
        RegistryReadDword(RegRoot::CurrentUser, kBookKey, "BookMarkCurrent", value, 0);
        benchmark::DoNotOptimize(value);
    }
}

void RecordRead(benchmark::State& state)
{
    std::int32_t value = 0;
    for (auto _ : state) {
        for (const char* name : kRecordValues) {
            RegistryReadDword(RegRoot::CurrentUser, kBookKey, name, value, 0);
            benchmark::DoNotOptimize(value);
        }
    }
}

void RecordSnapshotRead(benchmark::State& state)
{
    std::int32_t value = 0;
    for (auto _ : state) {
        // Made anew in each iteration, so the time includes reading the key and not just the eight
        // lookups in the snapshot.
        CRegistrySnapshot key;
        RegistryReadKey(RegRoot::CurrentUser, kBookKey, key);
        for (const char* name : kRecordValues) {
            RegistryReadDword(key, name, value, 0);
            benchmark::DoNotOptimize(value);
        }
    }
}

// main stores 1234 in this value and no benchmark writes another number to it, so each call here
// asks for what is already stored.
void UnchangedWrite(benchmark::State& state)
{
    const CCurrentUserRegistryObject reg;
    for (auto _ : state)
        benchmark::DoNotOptimize(RegistryWriteDword(reg, kBookKey, "BookMarkCurrent", 1234));
}

void ChangedWrite(benchmark::State& state)
{
    const CCurrentUserRegistryObject reg;
    std::int32_t value = 0;
    // The counter goes up before each call, so within one run of the loop no write repeats the
    // number before it.
    for (auto _ : state)
        benchmark::DoNotOptimize(RegistryWriteDword(reg, kBookKey, "Scratch", ++value));
}

BENCHMARK(RawSelect)->Unit(benchmark::kNanosecond);
BENCHMARK(TypedRead)->Unit(benchmark::kNanosecond);
BENCHMARK(UnchangedWrite)->Unit(benchmark::kNanosecond);
BENCHMARK(ChangedWrite)->Unit(benchmark::kNanosecond);
BENCHMARK(RawSelectEight)->Unit(benchmark::kNanosecond);
BENCHMARK(RecordRead)->Unit(benchmark::kNanosecond);
BENCHMARK(RecordSnapshotRead)->Unit(benchmark::kNanosecond);

// Trees at Windows' depth limit against trees as wide, each of kMaxKeyDepth keys below "Tree":
// work that is linear in the number of keys takes about as long for either.
constexpr const char* kTreeKey = "Tree";

// With kMaxKeyDepth at 4, i runs from 0 to 2: the deep tree is Tree\k\k\k and the wide one is
// Tree\k0, Tree\k1 and Tree\k2. Counting Tree itself, both have four keys. All of it is written
// between one BeginWrite and one CommitWrite.
void BuildTree(bool deep)
{
    CHive& hive = HiveFor(RegRoot::CurrentUser);
    hive.BeginWrite();
    std::string path = kTreeKey;
    for (std::size_t i = 0; i < kMaxKeyDepth - 1; ++i) {
        // The deep case lengthens path itself, so each round goes one level down; the wide case
        // leaves path at Tree.
        const std::string key = deep ? (path += "\\k") : path + "\\k" + std::to_string(i);
        // A deep tree is created by one call with the longest path, on the last round, where i is
        // kMaxKeyDepth - 2. Only that deepest key gets a value, while every key below a wide Tree
        // gets one.
        if (!deep || i + 2 == kMaxKeyDepth)
            hive.CreateKey(key)->SetValue("v", kRegDword, std::vector<std::uint8_t>{1, 0, 0, 0});
    }
    hive.CommitWrite();
}

void DeleteTree(benchmark::State& state, bool deep)
{
    for (auto _ : state) {
        // Each iteration deletes the tree, so it must be rebuilt for the next one, outside the
        // measured time.
        state.PauseTiming();
        BuildTree(deep);
        state.ResumeTiming();
        if (!HiveFor(RegRoot::CurrentUser).DeleteTree(kTreeKey))
            state.SkipWithError("the tree was not deleted");
    }
}

// The whole folionex-reg command on the tree, its output thrown away.
void RunTool(benchmark::State& state, bool deep, const std::string& command)
{
    // Built once, before timing starts, because query and export leave the tree as it is.
    BuildTree(deep);
    const std::string exported = std::string(std::getenv("XDG_CONFIG_HOME")) + "/tree.reg";
    // A query becomes: query 'HKCU\Tree' /s. The single quotes keep the shell from taking the
    // backslash as an escape. Every export goes to the same file, which exists from the second
    // iteration on, hence /y.
    const std::string line = std::string(FOLIONEX_REG " ") + command + " 'HKCU\\" + kTreeKey + "'"
                             + (command == "export" ? " " + exported + " /y" : " /s") + " >/dev/null";
    for (auto _ : state) {
        if (std::system(line.c_str()) != 0)
            state.SkipWithError("folionex-reg failed");
    }
    HiveFor(RegRoot::CurrentUser).DeleteTree(kTreeKey);
}

void DeleteWideTree(benchmark::State& state) { DeleteTree(state, false); }
void DeleteDeepTree(benchmark::State& state) { DeleteTree(state, true); }
void QueryWideTree(benchmark::State& state) { RunTool(state, false, "query"); }
void QueryDeepTree(benchmark::State& state) { RunTool(state, true, "query"); }
void ExportWideTree(benchmark::State& state) { RunTool(state, false, "export"); }
void ExportDeepTree(benchmark::State& state) { RunTool(state, true, "export"); }

// A fixed iteration count makes the library append "/iterations:5" to the benchmark's name.
// ReportRatios looks the results up with that suffix, so the two must change together.
BENCHMARK(DeleteWideTree)->Unit(benchmark::kNanosecond)->Iterations(5);
BENCHMARK(DeleteDeepTree)->Unit(benchmark::kNanosecond)->Iterations(5);
BENCHMARK(QueryWideTree)->Unit(benchmark::kNanosecond)->Iterations(5);
BENCHMARK(QueryDeepTree)->Unit(benchmark::kNanosecond)->Iterations(5);
BENCHMARK(ExportWideTree)->Unit(benchmark::kNanosecond)->Iterations(5);
BENCHMARK(ExportDeepTree)->Unit(benchmark::kNanosecond)->Iterations(5);

void ReportRatios(const std::map<std::string, double>& times)
{
    const auto ratio = [&](const char* what, const char* name, const char* baselineName, const char* baseline,
                           double target = 0) {
        // A row is left out when either side has no result, as when a command-line filter picks
        // only some benchmarks. A row given no target passes 0.
        if (times.contains(name) && times.contains(baseline))
            BenchReport::Report({what, times.at(name), baselineName, times.at(baseline), "ns", target});
    };
    std::printf("\nTime per operation against a baseline of the same run, median of the repetitions:\n");
    ratio("typed DWORD read", "TypedRead", "raw prepared select", "RawSelect", 3.0);
    ratio("unchanged DWORD write", "UnchangedWrite", "raw prepared select", "RawSelect");
    ratio("unchanged DWORD write", "UnchangedWrite", "typed DWORD read", "TypedRead", 2.0);
    ratio("changed DWORD write", "ChangedWrite", "raw prepared select", "RawSelect");
    ratio("record of eight values, one by one", "RecordRead", "eight raw selects", "RawSelectEight");
    ratio("record of eight values, one key read", "RecordSnapshotRead", "eight raw selects", "RawSelectEight");
    ratio("delete a tree 512 levels deep", "DeleteDeepTree/iterations:5", "the same 512 keys side by side",
          "DeleteWideTree/iterations:5");
    ratio("folionex-reg query /s, 512 levels deep", "QueryDeepTree/iterations:5", "the same 512 keys side by side",
          "QueryWideTree/iterations:5");
    ratio("folionex-reg export, 512 levels deep", "ExportDeepTree/iterations:5", "the same 512 keys side by side",
          "ExportWideTree/iterations:5");
    // For children that have ended and been waited for, ru_maxrss is the largest resident size of
    // any one of them, not their sum; Linux gives it in kilobytes.
    rusage tools{};
    getrusage(RUSAGE_CHILDREN, &tools);
    std::printf("folionex-reg on those trees used at most %ld kB of memory\n", tools.ru_maxrss);
}

} // namespace

int main(int argc, char** argv)
{
    std::string configHome = (std::filesystem::temp_directory_path() / "folionex-bench-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(configHome.data()))
        return 1;
    // Set before the first registry call below; the folionex-reg processes inherit it, and RunTool
    // reads it for its export path.
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    const CCurrentUserRegistryObject reg;
    for (const char* name : kRecordValues)
        RegistryWriteDword(reg, kBookKey, name, 7);
    // Replaces the 7 just written by the loop with the number that UnchangedWrite writes.
    RegistryWriteDword(reg, kBookKey, "BookMarkCurrent", 1234);
    RegistryWriteString(reg, kBookKey, "Author", "Jane Austen");

    ReportRatios(BenchReport::RunMedians(argc, argv));
    std::filesystem::remove_all(configHome);
    return 0;
}
