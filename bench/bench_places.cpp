// Sharing reading places at 10,000 books, against baselines measured in the same run: the
// library's refill with three other computers' places files in the folder beside the same
// refill without sharing (target within 1.2x); and writing this computer's places file after
// a book was closed with Mark && Exit beside writing the same bytes with one write() (target
// within 2x).

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "catalog/BookRecord.h"
#include "catalog/SharedPlaces.h"
#include "library/FolionexDlg.h"
#include "library/PlaceSharing.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"

#include "BenchReport.h"
#include "BenchmarkMedians.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBooks = 10000;
constexpr int kVolumes = 20;
constexpr int kOtherComputers = 3;

fs::path g_root;

fs::path Books()
{
    return g_root / "Books";
}

// The settings of the refill without sharing, of the refill with it, and of the writes:
// apart, so that no two of them write under one computer's id.
enum class Setup { Alone,
                   Sharing,
                   Writing };

fs::path PlacesFolder(Setup setup = Setup::Sharing)
{
    return g_root / (setup == Setup::Writing ? "Places-written" : "Places");
}

void UseConfig(Setup setup)
{
    const char* names[] = {"config-alone", "config-sharing", "config-writing"};
    setenv("XDG_CONFIG_HOME", (g_root / names[static_cast<int>(setup)]).c_str(), 1);
}

std::string Volume(int book)
{
    return "Volume " + std::to_string(book % kVolumes);
}

std::string File(int book)
{
    return "Author " + std::to_string(book) + " Surname - Title " + std::to_string(book) + ".htm";
}

void MakeBooks()
{
    for (int i = 0; i < kBooks; ++i) {
        fs::create_directories(Books() / Volume(i));
        std::ofstream(Books() / Volume(i) / File(i));
    }
}

// Every book read a little here, at a time of its own; with sharing, this computer's file
// then holds them all.
void StoreStates(Setup setup)
{
    UseConfig(setup);
    if (setup != Setup::Alone)
        WriteValue(CCurrentUserRegistryObject(), kPlacesFolder, PlacesFolder(setup).string());
    CFolionexDlg dialog(Books().string() + "/");
    for (int i = 0; i < dialog.GetRecordCount(); ++i) {
        ReadingState state = dialog.GetRecord(i)->State();
        state.progress = {1, i % 100};
        state.anchor = "p/" + std::to_string(i % 40) + " 0 Line of the book where the reader stopped";
        state.changedUtc = UtcNow() - 86400 + i;
        dialog.GetRecord(i)->SetState(state);
    }
    dialog.StoreBookStates();
}

// The other computers' files: each has read every book, some later than this one.
void WriteOtherComputers()
{
    for (int computer = 0; computer < kOtherComputers; ++computer) {
        const ComputerIdentity other{std::string(32, static_cast<char>('a' + computer)), "LAPTOP" + std::to_string(computer)};
        std::vector<SharedPlace> places;
        for (int i = 0; i < kBooks; ++i) {
            places.push_back({Volume(i), File(i), {1, (i + computer) % 100}, "p/3 12 Another computer's line of the book", 2, UtcNow() - 86400 + i + (computer - 1) * 30, other.name, other.id});
        }
        std::ofstream(PlacesFolder() / PlacesFileName(other), std::ios::binary) << FormatPlacesFile(other, "t", places);
    }
}

void Refill(benchmark::State& state)
{
    UseConfig(state.range(0) != 0 ? Setup::Sharing : Setup::Alone);
    CFolionexDlg dialog(Books().string() + "/");
    for (auto _ : state)
        dialog.FillBookList();
}

// Mark && Exit changes one book's state; this computer's file is written whole.
void WriteOwnFile(benchmark::State& state)
{
    UseConfig(Setup::Writing);
    CPlaceSharing sharing;
    SharedPlace place{Volume(kBooks / 2), File(kBooks / 2), {1, 0}, "p/7 0 The line at the top", 2, 0, sharing.ThisComputer().name, sharing.ThisComputer().id};
    for (auto _ : state) {
        place.progress.percent = (place.progress.percent + 1) % 100;
        place.changedUtc = UtcNow();
        sharing.Share({place});
    }
}

std::string OwnFileBytes()
{
    UseConfig(Setup::Writing);
    const CPlaceSharing sharing;
    std::ifstream file(PlacesFolder(Setup::Writing) / PlacesFileName(sharing.ThisComputer()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The same bytes written over a file with one write(), as a program that rewrites its file in
// place does, to a file beside it that no computer reads.
void WriteSameBytes(benchmark::State& state)
{
    const std::string bytes = OwnFileBytes();
    const std::string path = (PlacesFolder(Setup::Writing) / "baseline.bytes").string();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        close(fd);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(Refill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteOwnFile)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSameBytes)->Unit(benchmark::kMillisecond);

void ReportRatios(const std::map<std::string, double>& times)
{
    const auto ratio = [&](const char* what, const char* name, const char* baselineName, const char* baseline,
                           double target) {
        if (times.contains(name) && times.contains(baseline))
            BenchReport::Report({what, times.at(name), baselineName, times.at(baseline), "ms", target});
    };
    std::printf("\nSharing places at 10,000 books against a baseline of the same run, median of the repetitions:\n");
    ratio("refill with 3 other computers' places files, 10,000 books", "Refill/1", "refill without sharing",
          "Refill/0", 1.2);
    ratio("this computer's places file written after Mark && Exit, 10,000 books", "WriteOwnFile",
          "the same bytes with one write()", "WriteSameBytes", 2.0);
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
    fs::create_directories(PlacesFolder(Setup::Sharing));
    fs::create_directories(PlacesFolder(Setup::Writing));
    MakeBooks();
    for (const Setup setup : {Setup::Alone, Setup::Sharing, Setup::Writing})
        StoreStates(setup);
    WriteOtherComputers();

    ReportRatios(BenchReport::RunMedians(argc, argv));
    fs::remove_all(g_root);
    return 0;
}
