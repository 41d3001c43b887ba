// Filling the library's book list from a Books folder of 1,000 and 10,000 books over 20
// volumes and of 100,000 books over 200, with and without stored reading state, and the refill
// after a book was closed, against a floor measured in the same run: listing the same files
// plus one prepared select of each book's stored values. Targets: the first fill, which stores
// every book's key, within 2x the floor; the fill with stored state within 1.2x; the refill
// within 1.5x the fill. And a watched library of 100,000 books in 200 volumes: the time from a
// volume of 500 books copied in to its rows shown, beside a plain refill of the same library.

#include <QApplication>
#include <QElapsedTimer>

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
#include "library/ListCtrlEx.h"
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
    // Across repetitions too: a store at the same path as the last one would be taken for it.
    static int run = 0;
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

// A shown library of 100,000 books in 200 volumes, every book's state stored, watching its
// Books folder; and a volume of 500 books beside it, to be copied in. Made at the first run
// of a benchmark that uses it.
constexpr int kWatchedBooks = 100000;
constexpr int kWatchedVolumes = 200;
constexpr int kCopiedBooks = 500;

struct WatchedLibrary {
    fs::path books;
    fs::path volume; // outside the Books folder
    std::unique_ptr<CFolionexDlg> dialog;
    int copies = 0;
};
std::unique_ptr<WatchedLibrary> g_watched;

// Runs the events until the list holds `rows` rows and has painted them (sorted), and with
// quiet, until no change waits to be told either; false after half a minute.
bool WaitForRows(CFolionexDlg& dialog, int rows, bool quiet)
{
    QElapsedTimer waited;
    waited.start();
    while (dialog.GetBookList()->GetItemCount() != rows || (quiet && dialog.BooksWatcher().IsSettling())) {
        if (waited.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    dialog.GetBookList()->viewport()->repaint();
    return true;
}

WatchedLibrary& Watched()
{
    if (g_watched)
        return *g_watched;
    g_watched = std::make_unique<WatchedLibrary>();
    WatchedLibrary& library = *g_watched;
    library.books = g_root / "watched" / "Books";
    library.volume = g_root / "watched" / "Copied";
    for (int i = 0; i < kWatchedBooks; ++i) {
        const fs::path volume = library.books / ("Volume " + std::to_string(i % kWatchedVolumes));
        fs::create_directories(volume);
        std::ofstream(volume / ("Author " + std::to_string(i) + " Surname - Title " + std::to_string(i) + ".htm"));
    }
    fs::create_directories(library.volume);
    for (int i = 0; i < kCopiedBooks; ++i)
        std::ofstream(library.volume / ("Writer " + std::to_string(i) + " Name - Book " + std::to_string(i) + ".htm"));
    UseConfig(g_root / "watched" / "config");
    library.dialog = std::make_unique<CFolionexDlg>(library.books.string() + "/");
    library.dialog->show();
    while (library.dialog->BooksWatcher().WatchedFolders().size() != kWatchedVolumes + 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return library;
}

// From the copy's start to the rows shown, each time a volume of books never listed before,
// so that their first states are stored as well.
void VolumeCopiedIntoWatchedLibrary(benchmark::State& state)
{
    WatchedLibrary& library = Watched();
    UseConfig(g_root / "watched" / "config");
    for (auto _ : state) {
        const fs::path copy = library.books / ("Copied " + std::to_string(++library.copies));
        fs::copy(library.volume, copy);
        if (!WaitForRows(*library.dialog, kWatchedBooks + kCopiedBooks, false)) {
            state.SkipWithError("the copied volume never showed");
            break;
        }
        state.PauseTiming();
        // What the copy and the removal leave due is not the next copy's.
        WaitForRows(*library.dialog, kWatchedBooks + kCopiedBooks, true);
        fs::remove_all(copy);
        const bool gone = WaitForRows(*library.dialog, kWatchedBooks, true);
        state.ResumeTiming();
        if (!gone) {
            state.SkipWithError("the removed volume never left");
            break;
        }
    }
}

void PlainRefillOfWatchedLibrary(benchmark::State& state)
{
    WatchedLibrary& library = Watched();
    UseConfig(g_root / "watched" / "config");
    for (auto _ : state) {
        library.dialog->FillBookList();
        library.dialog->StoreBookStates();
        library.dialog->GetBookList()->viewport()->repaint();
    }
}

BENCHMARK(VolumeCopiedIntoWatchedLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRefillOfWatchedLibrary)->Unit(benchmark::kMillisecond);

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
    ratio("a volume of 500 books copied into a watched library of 100,000 to its rows shown",
          "VolumeCopiedIntoWatchedLibrary", "plain refill of the 100,000", "PlainRefillOfWatchedLibrary", 0);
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
    g_watched.reset(); // its window goes before the application
    fs::remove_all(g_root);
    return 0;
}
