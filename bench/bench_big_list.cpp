// The library window with 100,000 books in 200 volumes listed by "Show All Books": a page
// down, a click on the Title header and a filter keystroke, each with the list drawn again,
// against a bare Qt table measured in the same run (a QTableView over a QStandardItemModel
// holding the same four texts per book, sorted by its own header, filtered through a
// QSortFilterProxyModel); and the private memory of a process showing the library against one
// showing the bare table. The budgets, printed beside the rows: a page down and a keystroke
// within one frame (16 ms), a sort click within 150 ms; the memory within 1.5x the bare table.

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "catalog/BookList.h"
#include "library/FolionexDlg.h"
#include "library/ListCtrlEx.h"

#include "BenchReport.h"
#include "BenchSupport.h"
#include "BenchmarkMedians.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBooks = 100000;
constexpr int kVolumes = 200;
constexpr double kFrameMs = 16;
constexpr double kSortMs = 150;

void MakeBooks(const fs::path& books)
{
    for (int volume = 0; volume < kVolumes; ++volume)
        fs::create_directories(books / ("Volume " + std::to_string(volume)));
    for (int i = 0; i < kBooks; ++i) {
        std::ofstream(books / ("Volume " + std::to_string(i % kVolumes))
                      / ("Author " + std::to_string(i) + " Surname - Title " + std::to_string(i) + ".htm"));
    }
}

// The same four texts per book as the library shows for a book never read.
std::unique_ptr<QStandardItemModel> BareModel()
{
    auto model = std::make_unique<QStandardItemModel>(kBooks, 4);
    for (int i = 0; i < kBooks; ++i) {
        const QString number = QString::number(i);
        model->setItem(i, 0, new QStandardItem(QStringLiteral("Title ") + number));
        model->setItem(i, 1, new QStandardItem(QStringLiteral("Author ") + number + QStringLiteral(" Surname")));
        model->setItem(i, 2, new QStandardItem(QStringLiteral("No")));
        model->setItem(i, 3, new QStandardItem(QStringLiteral(" ")));
    }
    return model;
}

std::unique_ptr<QTableView> BareTable(QAbstractItemModel* model)
{
    auto view = std::make_unique<QTableView>();
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSortingEnabled(true);
    view->resize(740, 400);
    view->show();
    return view;
}

struct Sides {
    std::unique_ptr<CFolionexDlg> library;
    std::unique_ptr<QStandardItemModel> bareModel;
    std::unique_ptr<QTableView> bareTable;
    std::unique_ptr<QSortFilterProxyModel> bareProxy;
    std::unique_ptr<QTableView> bareFiltered;
    std::unique_ptr<QLineEdit> bareBox;
};
Sides* g_sides = nullptr;

void SendKey(QWidget* widget, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void PageDown(benchmark::State& state, QAbstractItemView* view)
{
    view->setCurrentIndex(view->model()->index(0, 0));
    for (auto _ : state) {
        SendKey(view, Qt::Key_PageDown);
        view->viewport()->repaint();
        if (view->currentIndex().row() > view->model()->rowCount() - 1000) {
            state.PauseTiming();
            view->setCurrentIndex(view->model()->index(0, 0));
            state.ResumeTiming();
        }
    }
}

void LibraryPageDown(benchmark::State& state)
{
    PageDown(state, g_sides->library->GetBookList());
}

void BarePageDown(benchmark::State& state)
{
    PageDown(state, g_sides->bareTable.get());
}

// A click on the header flips the order, as the user's click does.
void LibrarySortClick(benchmark::State& state)
{
    CListCtrlEx* list = g_sides->library->GetBookList();
    for (auto _ : state) {
        Q_EMIT list->header()->sectionClicked(kTitleColumn);
        list->viewport()->repaint();
    }
}

void BareSortClick(benchmark::State& state)
{
    QHeaderView* header = g_sides->bareTable->horizontalHeader();
    for (auto _ : state) {
        const Qt::SortOrder next = header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        header->setSortIndicator(0, next);
        g_sides->bareTable->viewport()->repaint();
    }
}

// Two keystrokes: a digit typed into the empty box, which leaves about two books in five, and
// the same digit rubbed out, which brings every book back.
void Keystrokes(benchmark::State& state, QLineEdit* box, QAbstractItemView* view)
{
    for (auto _ : state) {
        SendKey(box, Qt::Key_7, QStringLiteral("7"));
        view->viewport()->repaint();
        SendKey(box, Qt::Key_Backspace);
        view->viewport()->repaint();
    }
}

void LibraryKeystrokes(benchmark::State& state)
{
    Keystrokes(state, g_sides->library->GetFilterBox(), g_sides->library->GetBookList());
}

void BareKeystrokes(benchmark::State& state)
{
    Keystrokes(state, g_sides->bareBox.get(), g_sides->bareFiltered.get());
}

BENCHMARK(LibraryPageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BarePageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(LibrarySortClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSortClick)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryKeystrokes)->Unit(benchmark::kMillisecond);
BENCHMARK(BareKeystrokes)->Unit(benchmark::kMillisecond);

// A sorted QStandardItemModel frees its 400,000 items one by one, looking each one's place up
// as it goes: minutes. What was measured is printed; the process ends without freeing.
int EndNow()
{
    std::fflush(stdout);
    std::_Exit(0);
}

// A child process shows one side and prints "0 <kB of private dirty memory>".
int MeasureMemory(const QString& kind, const std::string& books)
{
    std::unique_ptr<CFolionexDlg> library;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> table;
    if (kind == QLatin1String("library")) {
        library = std::make_unique<CFolionexDlg>(books);
        library->show();
    } else {
        model = BareModel();
        table = BareTable(model.get());
    }
    BenchSupport::Pump(1000);
    std::printf("0 %lld\n", static_cast<long long>(BenchSupport::TreeMemoryKb(getpid(), {QByteArrayLiteral("Private_Dirty")})));
    return EndNow();
}

void Report(const std::map<std::string, double>& times)
{
    const auto row = [&](const std::string& what, const std::string& name, const char* baselineName,
                         const std::string& baseline, double target, double perStroke = 1) {
        if (times.contains(name) && times.contains(baseline))
            BenchReport::Report({what, times.at(name) / perStroke, baselineName, times.at(baseline) / perStroke, "ms", target});
    };
    std::printf("\n100,000 books in 200 volumes, all listed, against a bare Qt table of the same run:\n");
    row("page down, 100,000 books", "LibraryPageDown", "bare QTableView", "BarePageDown", 0);
    row("sort click, 100,000 books", "LibrarySortClick", "bare QTableView", "BareSortClick", 0);
    row("filter keystroke, 100,000 books", "LibraryKeystrokes", "bare table, proxy filter", "BareKeystrokes", 0, 2);
    // The budgets a user feels, beside the figures: printed, as they are no ratio.
    const auto budget = [&](const char* what, const std::string& name, double ms, double perStroke = 1) {
        if (times.contains(name)) {
            const double ours = times.at(name) / perStroke;
            std::printf("  %-40s %8.1f ms  budget %5.0f ms: %s\n", what, ours, ms, ours <= ms ? "met" : "NOT MET");
        }
    };
    budget("page down", "LibraryPageDown", kFrameMs);
    budget("sort click", "LibrarySortClick", kSortMs);
    budget("filter keystroke", "LibraryKeystrokes", kFrameMs, 2);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return MeasureMemory(args[2], args[3].toStdString());

    std::string root = (fs::temp_directory_path() / "folionex-bench-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 1;
    const fs::path books = fs::path(root) / "Books";
    MakeBooks(books);
    // One store for every side, with every book listed once already.
    setenv("XDG_CONFIG_HOME", (fs::path(root) / "config").c_str(), 1);
    const std::string folder = books.string() + "/";
    {
        Sides& sides = *new Sides; // never freed: see EndNow
        sides.library = std::make_unique<CFolionexDlg>(folder);
        sides.library->resize(740, 467);
        sides.library->show();
        sides.bareModel = BareModel();
        sides.bareTable = BareTable(sides.bareModel.get());
        sides.bareProxy = std::make_unique<QSortFilterProxyModel>();
        sides.bareProxy->setSourceModel(sides.bareModel.get());
        sides.bareProxy->setFilterKeyColumn(-1);
        sides.bareProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
        sides.bareFiltered = BareTable(sides.bareProxy.get());
        sides.bareBox = std::make_unique<QLineEdit>();
        QObject::connect(sides.bareBox.get(), &QLineEdit::textChanged, sides.bareProxy.get(),
                         &QSortFilterProxyModel::setFilterFixedString);
        BenchSupport::Pump(500);
        g_sides = &sides;
        Report(BenchReport::RunMedians(argc, argv));
        g_sides = nullptr;
    }

    const QHash<QString, BenchSupport::Medians> memory
        = BenchSupport::RunAlternated({QStringLiteral("library"), QStringLiteral("bare")}, {QString::fromStdString(folder)}, 3);
    BenchReport::Report({"private memory, 100,000 books listed", memory[QStringLiteral("library")].memoryMb,
                         "bare QTableView, same four texts", memory[QStringLiteral("bare")].memoryMb, "MB", 1.5});
    fs::remove_all(root);
    return EndNow();
}
