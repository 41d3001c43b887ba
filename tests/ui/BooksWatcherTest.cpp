// The library window follows its Books folder while it runs: books and volumes that come,
// go or are renamed show in the list or leave it, in one refill per burst of changes, with
// the selection and the sort kept and new books' first states stored.

#include "library/FolionexDlg.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "library/ListCtrlEx.h"
#include "library/core/ChangeBurst.h"
#include "platform/MessageBox.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is written and closed when the statement ends. The folder
// must exist already; a failed open goes unreported.
void Touch(const fs::path& path)
{
    std::ofstream(path) << "<html></html>";
}

// A missing value comes back as -99, which no test expects, so it cannot pass for a stored 0. The
// key is built from folder and file name, as in Books\Novels\C - Gamma.htm.
std::int32_t StoredNumber(const std::string& volume, const std::string& file, const char* name)
{
    std::int32_t value = -99;
    RegistryReadDword(RegRoot::CurrentUser, std::string(kProgramKey) + "\\Books\\" + volume + "\\" + file, name, value,
                      -99);
    return value;
}

// Titles come in row order, so comparing the list checks the sort as well as the content.
QStringList Titles(const CListCtrlEx* list)
{
    QStringList titles;
    for (int row = 0; row < list->GetItemCount(); ++row)
        titles << list->GetItemText(row, kTitleColumn);
    return titles;
}

QStringList Volumes(const QComboBox* box)
{
    QStringList volumes;
    for (int i = 0; i < box->count(); ++i)
        volumes << box->itemText(i);
    return volumes;
}

QStringList Texts(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Returns an empty string when no row is selected, so a lost selection fails the comparison
// instead of reading row -1.
QString SelectedTitle(const CListCtrlEx* list)
{
    const int row = list->GetSelectedRow();
    return row < 0 ? QString() : list->GetItemText(row, kTitleColumn);
}

enum class Change { AddBook,
                    RemoveBook,
                    RenameBook,
                    AddVolume,
                    RemoveVolume };

} // namespace

// Lets the enum travel through a test data column. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class BooksWatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void change_showsInTheListKeepingSelectionAndSort_data();
    void change_showsInTheListKeepingSelectionAndSort();
    void volumeCopiedInAtOnce_isOneRefill();
    void refill_keepsTheRowsInView();
    void chosenVolumeRemoved_showsAllBooks();
    void changeDuringAQuestion_waitsForTheAnswer();

private:
    // Shown, with "Beta" selected and the list sorted by title ascending, once it watches.
    std::unique_ptr<CFolionexDlg> OpenWatching();

    std::unique_ptr<QTemporaryDir> m_temp;
    fs::path m_books;
};

void BooksWatcherTest::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    // Set before the settings are first touched, so whatever resolves its folder from this
    // variable during the test stays inside the temporary directory.
    qputenv("XDG_CONFIG_HOME", (m_temp->path() + QStringLiteral("/config")).toUtf8());
    m_books = fs::path(m_temp->path().toStdString()) / "Books";
    fs::create_directories(m_books / "Novels");
    fs::create_directories(m_books / "Poems");
    // Created out of title order, so a correct list cannot come from creation order alone. The
    // part after " - " is what the list shows as title.
    for (const char* file : {"C - Gamma.htm", "A - Alpha.htm", "B - Beta.htm"})
        Touch(m_books / "Novels" / file);
    Touch(m_books / "Poems" / "P - Psi.htm");
    const CCurrentUserRegistryObject registry;
    // Written before a dialog exists, so that it finds the sort when it starts.
    WriteValue(registry, kSortCol, std::int32_t{kTitleColumn});
    WriteValue(registry, kSortAscending, std::int32_t{1});
}

void BooksWatcherTest::cleanup()
{
    MessageBox::ClearAsked();
    // Removes the folder from disk. The dialogs are locals of the tests and are gone by now.
    m_temp.reset();
}

// Returns null on failure, because QVERIFY returns without a value and cannot be used in a
// function that returns one. Callers must check the pointer.
std::unique_ptr<CFolionexDlg> BooksWatcherTest::OpenWatching()
{
    auto dialog = std::make_unique<CFolionexDlg>(m_books.string() + "/");
    // Nothing is watched before the window shows.
    if (!dialog->BooksWatcher().WatchedFolders().isEmpty())
        return nullptr;
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    // Three folders: Books itself, Novels and Poems. Changes made before they are all watched
    // could be missed.
    if (!QTest::qWaitFor([&dialog] { return dialog->BooksWatcher().WatchedFolders().size() == 3; }))
        return nullptr;
    CListCtrlEx* list = dialog->GetBookList();
    // The row is searched by title because the sort decides where it stands.
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row, kTitleColumn) == QStringLiteral("Beta"))
            list->setCurrentIndex(list->model()->index(row, kTitleColumn));
    }
    return dialog;
}

void BooksWatcherTest::change_showsInTheListKeepingSelectionAndSort_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("volumes");
    const QStringList both{QStringLiteral("Show All Books"), QStringLiteral("Novels"), QStringLiteral("Poems")};
    QTest::newRow("book added") << Change::AddBook << Texts({"Alpha", "Beta", "Delta", "Gamma", "Psi"}) << both;
    QTest::newRow("book removed") << Change::RemoveBook << Texts({"Alpha", "Beta", "Psi"}) << both;
    // Alpha becomes Omega and moves from the front to between Gamma and Psi, so the new row must
    // be sorted in, not changed in place.
    QTest::newRow("book renamed") << Change::RenameBook << Texts({"Beta", "Gamma", "Omega", "Psi"}) << both;
    QTest::newRow("volume added, then a book in it")
        << Change::AddVolume << Texts({"Alpha", "Beta", "Delta", "Epsilon", "Gamma", "Psi"})
        << Texts({"Show All Books", "Essays", "Novels", "Poems"});
    QTest::newRow("volume removed") << Change::RemoveVolume << Texts({"Alpha", "Beta", "Gamma"})
                                    << Texts({"Show All Books", "Novels"});
}

void BooksWatcherTest::change_showsInTheListKeepingSelectionAndSort()
{
    QFETCH(Change, change);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, volumes);
    const auto dialog = OpenWatching();
    QVERIFY(dialog);
    CListCtrlEx* list = dialog->GetBookList();
    QCOMPARE(Titles(list), Texts({"Alpha", "Beta", "Gamma", "Psi"}));
    // Gamma gets a progress of 40 because it is the book that the removal case deletes; the last
    // check needs a stored value that could have been lost.
    list->GetItemData(Titles(list).indexOf(QStringLiteral("Gamma")))->SetState({{1, 40}});
    QVERIFY(dialog->StoreBookStates());
    // Attached after the first fill, so only refills caused by the change are counted.
    QSignalSpy refills(list->model(), &QAbstractItemModel::modelReset);

    switch (change) {
    case Change::AddBook:
        Touch(m_books / "Novels" / "D - Delta.htm");
        break;
    case Change::RemoveBook:
        fs::remove(m_books / "Novels" / "C - Gamma.htm");
        break;
    case Change::RenameBook:
        fs::rename(m_books / "Novels" / "A - Alpha.htm", m_books / "Novels" / "O - Omega.htm");
        break;
    case Change::AddVolume:
        fs::create_directory(m_books / "Essays");
        Touch(m_books / "Essays" / "E - Epsilon.htm");
        // Waiting here ends the first burst. Without it both books could arrive in one refill and
        // the count of two below would not hold.
        QTRY_VERIFY(Titles(list).contains(QStringLiteral("Epsilon")));
        // The new volume is watched as the first ones are.
        Touch(m_books / "Essays" / "D - Delta.htm");
        break;
    case Change::RemoveVolume:
        fs::remove_all(m_books / "Poems");
        break;
    }

    // Waits for the refill; the checks after it run at once, so box, selection and sort must be in
    // place together with the rows.
    QTRY_COMPARE(Titles(list), titles);
    QCOMPARE(Volumes(dialog->GetVolumeBox()), volumes);
    QCOMPARE(SelectedTitle(list), QStringLiteral("Beta"));
    QCOMPARE(list->GetSortColumn(), int{kTitleColumn});
    QVERIFY(list->IsSortAscending());
    QCOMPARE(refills.count(), change == Change::AddVolume ? 2 : 1);
    // A new book stores its first state as a book listed at start does; a book that left
    // keeps its own in the settings.
    for (const auto& [volume, file] : {std::pair{"Novels", "D - Delta.htm"}, std::pair{"Novels", "O - Omega.htm"},
                                       std::pair{"Essays", "D - Delta.htm"}, std::pair{"Essays", "E - Epsilon.htm"}}) {
        // Each data row creates only some of these files, so the others are skipped.
        if (fs::exists(m_books / volume / file))
            QCOMPARE(StoredNumber(volume, file, "Version"), 1);
    }
    // Holds for every row of the data, also after the file itself has been removed.
    QCOMPARE(StoredNumber("Novels", "C - Gamma.htm", "Percentage Complete"), 40);
}

void BooksWatcherTest::volumeCopiedInAtOnce_isOneRefill()
{
    const fs::path outside = fs::path(m_temp->path().toStdString()) / "Shelf";
    // The volume is built outside Books, so the watcher sees none of it until the copy brings in
    // the folder and its 200 files together.
    fs::create_directory(outside);
    for (int i = 0; i < 200; ++i)
        Touch(outside / ("Writer " + std::to_string(i) + " - Book " + std::to_string(1000 + i) + ".htm"));
    const auto dialog = OpenWatching();
    QVERIFY(dialog);
    CListCtrlEx* list = dialog->GetBookList();
    QSignalSpy refills(list->model(), &QAbstractItemModel::modelReset);

    fs::copy(outside, m_books / "Shelf");
    QTRY_COMPARE(list->GetItemCount(), 204);
    // Long enough for any refill still due from the burst.
    QTest::qWait(2 * kBurstLimitMs);
    // 200 new books and the 4 old ones give the 204 rows; a second refill, even one that changes
    // nothing, would raise this count.
    QCOMPARE(refills.count(), 1);
    QCOMPARE(SelectedTitle(list), QStringLiteral("Beta"));
    const QStringList titles = Titles(list);
    // The new titles run from Book 1000 to Book 1199 and sort between Beta and Gamma, so the first
    // and last rows stay the same.
    QCOMPARE(titles.first(), QStringLiteral("Alpha"));
    QCOMPARE(titles.last(), QStringLiteral("Psi"));
    QCOMPARE(StoredNumber("Shelf", "Writer 199 - Book 1199.htm", "Version"), 1);
}

// A book added above the rows in view does not move them, nor does the selection out of view.
void BooksWatcherTest::refill_keepsTheRowsInView()
{
    // Three-digit numbers, 100 to 399, sort as text in the same order as by value.
    for (int i = 0; i < 300; ++i)
        Touch(m_books / "Novels" / ("Writer - Volume " + std::to_string(100 + i) + ".htm"));
    const auto dialog = OpenWatching();
    QVERIFY(dialog);
    CListCtrlEx* list = dialog->GetBookList();
    list->scrollTo(list->model()->index(150, kTitleColumn), QAbstractItemView::PositionAtTop);
    const QString top = list->GetItemText(list->indexAt({0, 0}).row(), kTitleColumn);
    // Alpha, Beta, Gamma and Psi take rows 0 to 3 and Volume 100 row 4, so row 150 holds 100 + 146
    // = 246.
    QCOMPARE(top, QStringLiteral("Volume 246"));

    Touch(m_books / "Novels" / "A - Aardvark.htm");
    QTRY_COMPARE(list->GetItemCount(), 305);
    // Aardvark sorts first and moves each old row down by one, so the view must follow from row
    // 150 to 151. Beta, far above the view, stays selected without pulling the view to it.
    QCOMPARE(list->GetItemText(list->indexAt({0, 0}).row(), kTitleColumn), top);
    QCOMPARE(SelectedTitle(list), QStringLiteral("Beta"));
}

void BooksWatcherTest::chosenVolumeRemoved_showsAllBooks()
{
    const auto dialog = OpenWatching();
    QVERIFY(dialog);
    QComboBox* box = dialog->GetVolumeBox();
    // Entry 2 is Poems, after Show All Books and Novels.
    box->setCurrentIndex(2);
    QCOMPARE(Titles(dialog->GetBookList()), QStringList{QStringLiteral("Psi")});
    fs::create_directory(m_books / "Atlases");
    // Atlases has no books and still gets an entry. It sorts before Novels, which moves Poems from
    // 2 to 3.
    QTRY_COMPARE(box->count(), 4);
    // The chosen volume stays chosen though its place in the box moved.
    QCOMPARE(box->currentText(), QStringLiteral("Poems"));

    fs::remove_all(m_books / "Poems");
    QTRY_COMPARE(box->count(), 3);
    // With its volume gone the box falls back to the first entry, and the list shows the books of
    // the remaining volumes.
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(Titles(dialog->GetBookList()), Texts({"Alpha", "Beta", "Gamma"}));
}

// A question holds the record it asks about: the book's file may go meanwhile, and the
// answer still lands on it before it leaves the list.
void BooksWatcherTest::changeDuringAQuestion_waitsForTheAnswer()
{
    const auto dialog = OpenWatching();
    QVERIFY(dialog);
    CListCtrlEx* list = dialog->GetBookList();
    list->GetItemData(list->GetSelectedRow())->SetState({{1, 60}});
    QVERIFY(dialog->StoreBookStates());
    // The answer is prepared before the question is asked. The callback deletes the file and waits
    // out the burst limit; the list must still have its 4 rows then. A failing QCOMPARE in it
    // leaves just the lambda, not the test.
    MessageBox::SetNextAnswer(QMessageBox::Yes, [&] {
        fs::remove(m_books / "Novels" / "B - Beta.htm");
        QTest::qWait(2 * kBurstLimitMs);
        QCOMPARE(list->GetItemCount(), 4);
    });
    dialog->OnResetBook();
    // Started at a stored 60, so 0 shows that the reset reached the settings although the file was
    // already gone.
    QCOMPARE(StoredNumber("Novels", "B - Beta.htm", "Percentage Complete"), 0);
    QTRY_COMPARE(Titles(list), Texts({"Alpha", "Gamma", "Psi"}));
}

QTEST_MAIN(BooksWatcherTest)
#include "BooksWatcherTest.moc"
