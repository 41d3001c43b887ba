// Filling the library's book list from a Books folder of 1,000 and 10,000 books over 20
// volumes and of 100,000 books over 200, with and without stored reading state, and the refill
// after a book was closed, against a floor measured in the same run: listing the same files
// plus one prepared select of each book's stored values. Targets: the first fill, which stores
// every book's key, within 2x the floor; the fill with stored state within 1.2x; the refill
// within 1.5x the fill.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "catalog/BookRecord.h"
#include "catalog/BooksFolder.h"
#include "library/FolionexDlg.h"
#include "registry/SqliteHive.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"

#include "BenchReport.h"
#include "BenchmarkMedians.h"

namespace fs = std::filesystem;

namespace {

// 50 books a volume up to 10,000 books, 500 a volume at 100,000.
int VolumesFor(int books)
{
    return books > 10000 ? 200 : 20;
}

fs::path g_root;

fs::path BooksFolder(int books)
{
    return g_root / ("books-" + std::to_string(books)) / "Books";
}

fs::path StoredConfig(int books)
{
    return g_root / ("config-" + std::to_string(books));
}

void UseConfig(const fs::path& folder)
{
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

void MakeBooks(int books)
{
    for (int i = 0; i < books; ++i) {
        const fs::path volume = BooksFolder(books) / ("Volume " + std::to_string(i % VolumesFor(books)));
        fs::create_directories(volume);
        std::ofstream(volume / ("Author " + std::to_string(i) + " Surname - Title " + std::to_string(i) + ".htm"));
    }
}

// Gives every book its stored state, a tenth of them under way.
void StoreState(int books)
{
    UseConfig(StoredConfig(books));
    CFolionexDlg dialog(BooksFolder(books).string() + "/");
    for (int i = 0; i < dialog.GetRecordCount(); i += 10)
        dialog.GetRecord(i)->SetState({{1, i % 100}});
    dialog.StoreBookStates();
}

// The least a fill can do: list the files and fetch each book's stored values in one go.
class CFloor {
public:
    CFloor()
    {
        sqlite3_open_v2(HivePath(RegRoot::CurrentUser).c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v3(m_db,
                           "SELECT vals.name, vals.data FROM vals JOIN keys ON vals.key = keys.id"
                           " WHERE keys.path = ?1 AND vals.name IN ('Version', 'IsReading', 'Percentage Complete',"
                           " 'BookMarkCurrent', 'WindowRect.X', 'WindowRect.Y', 'WindowRect.CX', 'WindowRect.CY',"
                           " 'FontSize', 'ScollTime', 'FullScreen')",
                           -1, SQLITE_PREPARE_PERSISTENT, &m_select, nullptr);
    }
    ~CFloor()
    {
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }
    CFloor(const CFloor&) = delete;
    CFloor& operator=(const CFloor&) = delete;

    int List(const std::string& books)
    {
        int values = 0;
        for (const std::string& volume : ListVolumes(books)) {
            for (const std::string& file : ListBookFiles(books + volume + "/")) {
                const std::string key = BookKey(volume + "\\" + file);
                sqlite3_bind_text(m_select, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
                while (sqlite3_step(m_select) == SQLITE_ROW)
                    values += sqlite3_column_bytes(m_select, 1) > 0;
                sqlite3_reset(m_select);
            }
        }
        return values;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
};

void Floor(benchmark::State& state)
{
    const int books = static_cast<int>(state.range(0));
    UseConfig(StoredConfig(books));
    CFloor floor;
    const std::string folder = BooksFolder(books).string() + "/";
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.List(folder));
}

void FillWithoutState(benchmark::State& state)
{
    const int books = static_cast<int>(state.range(0));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path config = g_root / ("fresh-" + std::to_string(books) + "-" + std::to_string(run++));
        UseConfig(config);
        // The last run's store is closed here, untimed: a first listing finds none open.
        HiveFor(RegRoot::CurrentUser);
        state.ResumeTiming();
        auto dialog = std::make_unique<CFolionexDlg>(BooksFolder(books).string() + "/");
        state.PauseTiming();
        dialog.reset();
        fs::remove_all(config);
        state.ResumeTiming();
    }
}

void FillWithState(benchmark::State& state)
{
    const int books = static_cast<int>(state.range(0));
    UseConfig(StoredConfig(books));
    for (auto _ : state) {
        auto dialog = std::make_unique<CFolionexDlg>(BooksFolder(books).string() + "/");
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}

// Closing a book stores the state the reader gave back and refills the list.
void RefillAfterReading(benchmark::State& state)
{
    const int books = static_cast<int>(state.range(0));
    UseConfig(StoredConfig(books));
    int percent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<CFolionexDlg>(BooksFolder(books).string() + "/");
        CBookRecord* book = dialog->GetRecord(dialog->GetRecordCount() / 2);
        ReadingState read = book->State();
        read.progress = {1, ++percent % 100};
        read.offset += 100;
        state.ResumeTiming();
        book->SetState(read);
        dialog->StoreBookStates();
        dialog->FillBookList();
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(Floor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FillWithoutState)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FillWithState)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RefillAfterReading)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ReportRatios(const std::map<std::string, double>& times)
{
    const auto ratio = [&](const std::string& what, const std::string& name, const char* baselineName,
                           const std::string& baseline, double target) {
        if (times.contains(name) && times.contains(baseline))
            BenchReport::Report({what, times.at(name), baselineName, times.at(baseline), "ms", target});
    };
    std::printf("\nTime per fill against a baseline of the same run, median of the repetitions:\n");
    for (const auto& [books, shown] :
         {std::pair<std::string, std::string>{"1000", "1,000"}, {"10000", "10,000"}, {"100000", "100,000"}}) {
        const std::string of = ", " + shown + " books";
        ratio("first fill (nothing stored)" + of, "FillWithoutState/" + books, "listing + select floor",
              "Floor/" + books, 2.0);
        ratio("fill with stored state" + of, "FillWithState/" + books, "listing + select floor", "Floor/" + books,
              1.2);
        ratio("refill after closing a book" + of, "RefillAfterReading/" + books, "fill with stored state",
              "FillWithState/" + books, 1.5);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    std::string root = (fs::temp_directory_path() / "folionex-bench-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 1;
    g_root = root;
    for (const int books : {1000, 10000, 100000}) {
        MakeBooks(books);
        StoreState(books);
    }

    ReportRatios(BenchReport::RunMedians(argc, argv));
    fs::remove_all(g_root);
    return 0;
}
