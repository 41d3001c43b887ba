#include "library/FolionexDlg.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/BookList.h"
#include "library/BookRecord.h"
#include "library/ListCtrlEx.h"
#include "registry/Registry.h"
#include "resources/Pictures.h"

namespace fs = std::filesystem;

namespace {

std::string BookKey(const std::string& volume, const std::string& file)
{
    return std::string(kProgramKey) + "\\Books\\" + volume + "\\" + file;
}

void Store(const std::string& volume, const std::string& file, std::int32_t reading, std::int32_t percent)
{
    const CCurrentUserRegistryObject reg;
    RegistryWriteDword(reg, BookKey(volume, file), "Version", 1);
    RegistryWriteDword(reg, BookKey(volume, file), "IsReading", reading);
    RegistryWriteDword(reg, BookKey(volume, file), "Percentage Complete", percent);
}

std::int32_t StoredNumber(const std::string& key, const char* name)
{
    std::int32_t value = -99;
    RegistryReadDword(RegRoot::CurrentUser, key, name, value, -99);
    return value;
}

} // namespace

class FolionexDlgTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void volumes_followShowAllBooksInEnumerationOrder();
    void rows_showTitleAuthorStatusAndPercentage_data();
    void rows_showTitleAuthorStatusAndPercentage();
    void listing_skipsFoldersSkippedNamesAndLooseFiles();
    void listing_survivesOddFileNames();
    void firstListing_storesTheBookKey();
    void records_keepTheOrderFilesWereFound();
    void records_growPastAThousandBooks();
    void findSelectedRecord_isTheSelectedRowsOwnRecord();
    void refill_savesChangedRecords();
    void refill_followsFilesAddedAndRemoved();
    void selectedVolume_isRememberedByOnOK();
    void rememberedVolumeOutOfRange_fallsBackToShowAllBooks();
    void missingFolders_giveAnEmptyList();
    void sampleLibrary_showsItsBooksByTheCatalogueRules();

private:
    void Touch(const fs::path& path) { std::ofstream(path) << "<html></html>"; }
    std::unique_ptr<CFolionexDlg> Open() { return std::make_unique<CFolionexDlg>(m_books.string() + "/"); }
    static int RowOf(const CListCtrlEx* list, const QString& title);

    std::unique_ptr<QTemporaryDir> m_temp;
    fs::path m_books;
};

void FolionexDlgTest::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_temp->path() + QStringLiteral("/config")).toUtf8());
    m_books = fs::path(m_temp->path().toStdString()) / "Books";
    fs::create_directories(m_books);
}

void FolionexDlgTest::cleanup()
{
    // QDir cannot remove names that are not UTF-8.
    fs::remove_all(m_temp->path().toStdString());
    m_temp.reset();
}

int FolionexDlgTest::RowOf(const CListCtrlEx* list, const QString& title)
{
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row, kTitleColumn) == title)
            return row;
    }
    return -1;
}

void FolionexDlgTest::volumes_followShowAllBooksInEnumerationOrder()
{
    for (const char* volume : {"Poetry", "Classics", "Zeta", "alpha"})
        fs::create_directory(m_books / volume);
    Touch(m_books / "Loose - Book.htm");

    QStringList expected{QStringLiteral("Show All Books")};
    for (const auto& entry : fs::directory_iterator(m_books)) {
        if (entry.is_directory())
            expected << QString::fromStdString(entry.path().filename().string());
    }
    const auto dialog = Open();
    QStringList shown;
    for (int i = 0; i < dialog->GetVolumeBox()->count(); ++i)
        shown << dialog->GetVolumeBox()->itemText(i);
    QCOMPARE(shown, expected);
    QCOMPARE(dialog->GetVolumeBox()->currentIndex(), 0);
}

void FolionexDlgTest::rows_showTitleAuthorStatusAndPercentage_data()
{
    QTest::addColumn<int>("reading");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("percentText");
    QTest::newRow("unread") << 0 << 0 << QStringLiteral("No") << QStringLiteral(" ");
    QTest::newRow("reading at 0 %") << 1 << 0 << QStringLiteral("Yes") << QStringLiteral(" ");
    QTest::newRow("reading at 45 %") << 1 << 45 << QStringLiteral("Yes") << QStringLiteral("45%");
    QTest::newRow("finished") << 0 << 100 << QStringLiteral("Finished") << QStringLiteral("100%");
}

void FolionexDlgTest::rows_showTitleAuthorStatusAndPercentage()
{
    QFETCH(int, reading);
    QFETCH(int, percent);
    QFETCH(QString, status);
    QFETCH(QString, percentText);
    fs::create_directory(m_books / "Classics");
    Touch(m_books / "Classics" / "Arthur Conan Doyle - The Sign of Four.htm");
    if (reading || percent)
        Store("Classics", "Arthur Conan Doyle - The Sign of Four.htm", reading, percent);

    const auto dialog = Open();
    const CListCtrlEx* list = dialog->GetBookList();
    QCOMPARE(list->GetItemCount(), 1);
    QCOMPARE(list->GetItemText(0, kTitleColumn), QStringLiteral("The Sign of Four"));
    QCOMPARE(list->GetItemText(0, kAuthorColumn), QStringLiteral("Arthur Conan Doyle"));
    QCOMPARE(list->GetItemText(0, kStatusColumn), status);
    QCOMPARE(list->GetItemText(0, kPercentColumn), percentText);
    QCOMPARE(list->GetItemText(0, kProgressColumn), QString());
    const QPixmap image = list->model()->index(0, kTitleColumn).data(Qt::DecorationRole).value<QPixmap>();
    const unsigned book = reading ? Pictures::kOpenBook : Pictures::kClosedBook;
    QCOMPARE(image.toImage(), Pictures::LoadMaskedBitmap(book, Pictures::kWhite).toImage());
}

void FolionexDlgTest::listing_skipsFoldersSkippedNamesAndLooseFiles()
{
    fs::create_directory(m_books / "A");
    fs::create_directory(m_books / "B");
    for (const char* name : {"Emma.htm", "BOOK.ZIP", "setup.exe", "Book.exe.txt", "my.rarities.htm", "README"})
        Touch(m_books / "A" / name);
    fs::create_directory(m_books / "A" / "Sub.htm");
    Touch(m_books / "B" / "Austen-Persuasion.pdf");
    Touch(m_books / "Loose.htm");

    const auto dialog = Open();
    QStringList titles;
    for (int row = 0; row < dialog->GetBookList()->GetItemCount(); ++row)
        titles << dialog->GetBookList()->GetItemText(row, kTitleColumn);
    titles.sort();
    QCOMPARE(titles, (QStringList{QStringLiteral("BOOK"), QStringLiteral("Emma"), QStringLiteral("Persuasion")}));

    dialog->GetVolumeBox()->setCurrentIndex(dialog->GetVolumeBox()->findText(QStringLiteral("B")));
    QCOMPARE(dialog->GetBookList()->GetItemCount(), 1);
    QCOMPARE(dialog->GetBookList()->GetItemText(0, kAuthorColumn), QStringLiteral("Austen"));
}

// Names are listed by the same rules as any other and never reach a format, a query or a
// path of their own making; a backslash cannot be part of a key, so that book is listed
// but keeps no state.
void FolionexDlgTest::listing_survivesOddFileNames()
{
    fs::create_directory(m_books / "Odd");
    const std::string odd[] = {"100% %s %n \"q\" 'q'.htm", "line\nbreak.htm", "back\\slash.htm",
                               "-leading dash.htm", "bad \xff\xfe utf8.htm", std::string(251, 'n') + ".htm"};
    for (const std::string& name : odd)
        Touch(m_books / "Odd" / name);

    const auto dialog = Open();
    QCOMPARE(dialog->GetBookList()->GetItemCount(), int(std::size(odd)));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(StoredNumber(BookKey("Odd", "100% %s %n \"q\" 'q'.htm"), "Version"), 1);
    QCOMPARE(StoredNumber(BookKey("Odd", "bad \xff\xfe utf8.htm"), "Version"), 1);
    QCOMPARE(StoredNumber(BookKey("Odd", std::string(251, 'n') + ".htm"), "Version"), 1);
    QCOMPARE(StoredNumber(BookKey("Odd", "back\\slash.htm"), "Version"), -99);
    QCOMPARE(StoredNumber(BookKey("Odd", "back"), "Version"), -99);
}

void FolionexDlgTest::firstListing_storesTheBookKey()
{
    fs::create_directory(m_books / "Classics");
    Touch(m_books / "Classics" / "Jane Austen - Emma.htm");
    const std::string key = BookKey("Classics", "Jane Austen - Emma.htm");
    QCOMPARE(StoredNumber(key, "Version"), -99);

    const auto dialog = Open();
    QCOMPARE(StoredNumber(key, "Version"), 1);
    QCOMPARE(StoredNumber(key, "FontSize"), 2);
    QCOMPARE(StoredNumber(key, "ScollTime"), 287);
}

void FolionexDlgTest::records_keepTheOrderFilesWereFound()
{
    for (const char* volume : {"One", "Two"}) {
        fs::create_directory(m_books / volume);
        for (const char* file : {"c - C.htm", "a - A.htm", "b - B.htm"})
            Touch(m_books / volume / file);
    }
    std::vector<std::string> found;
    for (const auto& volume : fs::directory_iterator(m_books)) {
        for (const auto& file : fs::directory_iterator(volume.path()))
            found.push_back(volume.path().filename().string() + "/" + file.path().filename().string());
    }

    const auto dialog = Open();
    QCOMPARE(dialog->GetRecordCount(), 6);
    for (int i = 0; i < dialog->GetRecordCount(); ++i)
        QCOMPARE(dialog->GetRecord(i)->GetRelativeFilePath(), found[std::size_t(i)]);
}

void FolionexDlgTest::records_growPastAThousandBooks()
{
    fs::create_directory(m_books / "Big");
    for (int i = 0; i < 1001; ++i)
        Touch(m_books / "Big" / ("Author - Book " + std::to_string(i) + ".htm"));
    const auto dialog = Open();
    QCOMPARE(dialog->GetBookList()->GetItemCount(), 1001);
    QCOMPARE(dialog->GetRecordCount(), 1001);
}

// The same book in two volumes: each row opens its own record, not the first match.
void FolionexDlgTest::findSelectedRecord_isTheSelectedRowsOwnRecord()
{
    for (const char* volume : {"One", "Two"}) {
        fs::create_directory(m_books / volume);
        Touch(m_books / volume / "Jane Austen - Emma.htm");
    }
    const auto dialog = Open();
    CListCtrlEx* list = dialog->GetBookList();
    QCOMPARE(dialog->FindSelectedRecord(), -1);

    QSet<int> chosen;
    for (int row = 0; row < 2; ++row) {
        list->setCurrentIndex(list->model()->index(row, kTitleColumn));
        const int index = dialog->FindSelectedRecord();
        QVERIFY(index >= 0);
        QCOMPARE(dialog->GetRecord(index), list->GetItemData(row));
        chosen.insert(index);
    }
    QCOMPARE(chosen.size(), 2);
}

void FolionexDlgTest::refill_savesChangedRecords()
{
    fs::create_directory(m_books / "Classics");
    Touch(m_books / "Classics" / "Jane Austen - Emma.htm");
    const auto dialog = Open();
    CBookRecord* book = dialog->GetRecord(0);
    book->m_bIsReading = 1;
    book->m_nPercentComplete = 30;
    book->m_nBookMarkCurrent = 777;

    dialog->FillBookList();
    const std::string key = BookKey("Classics", "Jane Austen - Emma.htm");
    QCOMPARE(StoredNumber(key, "Percentage Complete"), 30);
    QCOMPARE(StoredNumber(key, "BookMarkCurrent"), 777);
    QCOMPARE(dialog->GetBookList()->GetItemText(0, kPercentColumn), QStringLiteral("30%"));
    QCOMPARE(dialog->GetBookList()->GetItemText(0, kStatusColumn), QStringLiteral("Yes"));
}

void FolionexDlgTest::refill_followsFilesAddedAndRemoved()
{
    fs::create_directory(m_books / "Vol");
    for (const char* file : {"A - Kept.htm", "B - Removed.htm"})
        Touch(m_books / "Vol" / file);
    const auto dialog = Open();
    CListCtrlEx* list = dialog->GetBookList();
    dialog->GetRecord(0)->m_nPercentComplete = 100;
    dialog->GetRecord(1)->m_nPercentComplete = 100;

    fs::remove(m_books / "Vol" / "B - Removed.htm");
    Touch(m_books / "Vol" / "C - Added.htm");
    dialog->FillBookList();
    QCOMPARE(list->GetItemCount(), 2);
    QVERIFY(RowOf(list, QStringLiteral("Removed")) < 0);
    QCOMPARE(list->GetItemText(RowOf(list, QStringLiteral("Kept")), kStatusColumn), QStringLiteral("Finished"));
    QCOMPARE(list->GetItemText(RowOf(list, QStringLiteral("Added")), kStatusColumn), QStringLiteral("No"));
    QCOMPARE(StoredNumber(BookKey("Vol", "B - Removed.htm"), "Percentage Complete"), 100);
    QCOMPARE(StoredNumber(BookKey("Vol", "C - Added.htm"), "Version"), 1);
}

void FolionexDlgTest::selectedVolume_isRememberedByOnOK()
{
    for (const char* volume : {"V1", "V2", "V3"}) {
        fs::create_directory(m_books / volume);
        Touch(m_books / volume / (std::string(volume) + " - Book.htm"));
    }
    const int third = 3;
    {
        const auto dialog = Open();
        QCOMPARE(dialog->GetBookList()->GetItemCount(), 3);
        dialog->GetVolumeBox()->setCurrentIndex(third);
        QCOMPARE(dialog->GetBookList()->GetItemCount(), 1);
        dialog->OnOK();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->GetRecordCount(), 0);
    }
    QCOMPARE(StoredNumber(std::string(kProgramKey), "BookSortNdx"), third);

    const auto again = Open();
    QCOMPARE(again->GetVolumeBox()->currentIndex(), third);
    QCOMPARE(again->GetBookList()->GetItemCount(), 1);
    const QString volume = again->GetVolumeBox()->currentText();
    QCOMPARE(again->GetBookList()->GetItemText(0, kAuthorColumn), volume);
}

void FolionexDlgTest::rememberedVolumeOutOfRange_fallsBackToShowAllBooks()
{
    fs::create_directory(m_books / "Only");
    Touch(m_books / "Only" / "Emma.htm");
    RegistryWriteDword(CCurrentUserRegistryObject(), kProgramKey, "BookSortNdx", 5);
    const auto dialog = Open();
    QCOMPARE(dialog->GetVolumeBox()->currentIndex(), 0);
    QCOMPARE(dialog->GetBookList()->GetItemCount(), 1);
}

void FolionexDlgTest::missingFolders_giveAnEmptyList()
{
    fs::create_directory(m_books / "Gone");
    Touch(m_books / "Gone" / "Emma.htm");
    const auto dialog = Open();
    fs::remove_all(m_books / "Gone");
    dialog->GetVolumeBox()->setCurrentIndex(1);
    QCOMPARE(dialog->GetBookList()->GetItemCount(), 0);

    fs::remove_all(m_books);
    const auto none = Open();
    QCOMPARE(none->GetVolumeBox()->count(), 1);
    QCOMPARE(none->GetBookList()->GetItemCount(), 0);
}

void FolionexDlgTest::sampleLibrary_showsItsBooksByTheCatalogueRules()
{
    CFolionexDlg dialog(FOLIONEX_SAMPLE_BOOKS);
    QStringList rows;
    for (int row = 0; row < dialog.GetBookList()->GetItemCount(); ++row)
        rows << dialog.GetBookList()->GetItemText(row, kAuthorColumn) + QStringLiteral(" / ")
                + dialog.GetBookList()->GetItemText(row, kTitleColumn);
    rows.sort();
    QCOMPARE(rows, (QStringList{
        QStringLiteral("Ada Quill / On Walking Slowly"),
        QStringLiteral("Field Notes on Clouds / Field Notes on Clouds"),
        QStringLiteral("Marie-Claire Dubois / The Lighthouse Keeper's Garden"),
        QStringLiteral("Owen Tally / The Clockmaker's Apprentice"),
        QStringLiteral("Rowan / Small Hours"),
        QStringLiteral("Tobias Fenn / A Short Guide to Tea")}));
}

QTEST_MAIN(FolionexDlgTest)
#include "FolionexDlgTest.moc"
