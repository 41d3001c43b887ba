/*
 * Drives the library window CFolionexDlg against real folders of book files, stored settings and,
 * for sharing, a folder of places files. Qt Test runs init and cleanup around each test and each
 * data row, so every run starts with an empty Books folder and its own configuration directory. A
 * test writes files and settings first and opens the dialog afterwards, because by default its
 * constructor already lists the books and reads their states. Checks compare the list's rows, the
 * records behind them and the stored numbers, which tells a state that is only shown from one that
 * is also stored. Answers to questions are queued on MessageBox before the action that asks.
 */
#include "library/FolionexDlg.h"
#include "tests/support/StoredPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "controls/ColourButton.h"
#include "controls/FramePlacement.h"
#include "controls/core/WindowPlacement.h"
#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "catalog/SharedPlaces.h"
#include "library/ListCtrlEx.h"
#include "platform/MessageBox.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "resources/Pictures.h"
#include "update/AutoUpdater.h"

namespace fs = std::filesystem;

namespace {

// Builds the settings key that holds one book's state: the program's key, then Books, the volume
// and the file name, joined by backslashes. "Vol" and "A - Book.htm" end in \Books\Vol\A -
// Book.htm. A backslash inside a file name would therefore read as one more level, which
// listing_survivesOddFileNames depends on.
std::string BookKey(const std::string& volume, const std::string& file)
{
    return std::string(kProgramKey) + "\\Books\\" + volume + "\\" + file;
}

// Gives a book a stored state before the dialog opens; the listing reads it from there. Version 1
// is written as well, the value a first listing leaves, so the key looks like one the program has
// already made.
void Store(const std::string& volume, const std::string& file, std::int32_t reading, std::int32_t percent)
{
    const CCurrentUserRegistryObject reg;
    RegistryWriteDword(reg, BookKey(volume, file), "Version", 1);
    RegistryWriteDword(reg, BookKey(volume, file), "IsReading", reading);
    RegistryWriteDword(reg, BookKey(volume, file), "Percentage Complete", percent);
}

// Reads one number, with -99 meaning that nothing is stored. Zero could not serve for that, since
// an unread book stores 0 as its percentage and the first volume is remembered as 0.
std::int32_t StoredNumber(const std::string& key, const char* name)
{
    std::int32_t value = -99;
    RegistryReadDword(RegRoot::CurrentUser, key, name, value, -99);
    return value;
}

// Takes the pages the program hands to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // A list and not just the last address, so that a page opened twice, or a second page, fails
    // the comparison.
    QList<QUrl> m_opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name, given as the string "Open", so it has to remain a
    // slot taking one QUrl; renaming it breaks the test at run time, not when it is built.
    void Open(const QUrl& url) { m_opened << url; }
};

// Acts on the next pop-up menu as soon as it opens, then closes it unless that closed it.
void WhenMenuOpens(QObject* context, std::function<void(QWidget*)> act)
{
    // A pop-up menu can run an event loop of its own, and then the code that opened it does not
    // return until the menu closes. A timer armed beforehand still fires inside that loop. The
    // context owns the timer, so it goes away with the dialog if no menu ever opens.
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        if (const QPointer<QWidget> popup = QApplication::activePopupWidget()) {
            // The timer is stopped before act runs, since act may process events and a second
            // time-out would act on the menu twice. It is deleted later, not at once, because this
            // code is running in its own signal.
            poll->deleteLater();
            poll->stop();
            act(popup);
            // What act did may have closed the menu or even deleted it, in which case the QPointer
            // is null. A menu still open is closed here so that the loop waiting on it can end.
            if (popup && popup->isVisible())
                popup->close();
        }
    });
    poll->start(10);
}

} // namespace

// Qt Test runs the private slots in the order declared here; a slot whose name ends in _data is
// not a test but fills the table for the test it is named after. The helpers stand under plain
// private, outside the slots, so that they are not run as tests.
class FolionexDlgTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void volumes_followShowAllBooksByName();
    void rows_showTitleAuthorStatusAndPercentage_data();
    void rows_showTitleAuthorStatusAndPercentage();
    void listing_skipsFoldersSkippedNamesAndLooseFiles();
    void listing_survivesOddFileNames();
    void firstListing_storesTheBookKey();
    void firstListingOnceDrawn_followsTheWindow_data();
    void firstListingOnceDrawn_followsTheWindow();
    void records_keepTheOrderFilesWereFound();
    void records_growPastAThousandBooks();
    void findSelectedRecord_isTheSelectedRowsOwnRecord();
    void refill_showsGivenStatesAndStoresNothing();
    void refill_followsFilesAddedAndRemoved();
    void sharing_showsTheNewestStateAndWritesOnlyItsOwnFile();
    void sharing_asksBeforeOpeningAnotherComputersPlace_data();
    void sharing_asksBeforeOpeningAnotherComputersPlace();
    void sharing_leavesOutHostileFilesWithOneLineEach_data();
    void sharing_leavesOutHostileFilesWithOneLineEach();
    void sharing_keepsItsOwnLinesOfBooksNoLongerListed();
    void sharing_takesANewIdWhenItsSettingsWereCopied_data();
    void sharing_takesANewIdWhenItsSettingsWereCopied();
    void selectedVolume_isRememberedByOnOK();
    void rememberedVolumeOutOfRange_fallsBackToShowAllBooks();
    void missingFolders_giveAnEmptyList();
    void sampleLibrary_showsItsBooksByTheCatalogueRules();
    void withoutTrayHost_initialisesFully();
    void openBook_withoutSelectionAsksForOne_data();
    void openBook_withoutSelectionAsksForOne();
    void resetBook_asksWithTheRowsOwnTitleAndAuthor_data();
    void resetBook_asksWithTheRowsOwnTitleAndAuthor();
    void resetBook_withoutSelectionExplains();
    void trayExitDuringTheResetQuestion_endsAfterTheAnswerIsStored();
    void exit_endsOnlyOnYes();
    void enterAndEscape_endTheProgram_data();
    void enterAndEscape_endTheProgram();
    void space_pressesTheFocusedButton();
    void hideAndCloseBox_minimiseWithoutTrayHost_data();
    void hideAndCloseBox_minimiseWithoutTrayHost();
    void layout_followsTheWindowsSize_data();
    void layout_followsTheWindowsSize();
    void minimumSize_is579By400WithTheFrame();
    void firstLayout_restoresTheSavedPlacement_data();
    void firstLayout_restoresTheSavedPlacement();
    void userResize_savesThePlacement();
    void endingOrHidingAtOnce_keepsTheStoredPlacement_data();
    void endingOrHidingAtOnce_keepsTheStoredPlacement();
    void makerLogo_opensTheVendorsPageOnly_data();
    void makerLogo_opensTheVendorsPageOnly();
    void background_offersAboutInItsMenu();
    void optionsButton_togglesTheChosenOption();
    void backgroundUpdateCheck_goesWithTheWindow();
    void logonStart_goesStraightToTheTray_data();
    void logonStart_goesStraightToTheTray();

private:
    // Takes an fs::path because that carries a name's bytes unchanged, which the names that are
    // not valid UTF-8 need. The stream is closed at the end of the statement, so the file is
    // complete before a dialog looks for it.
    void Touch(const fs::path& path) { std::ofstream(path) << "<html></html>"; }
    // The dialog comes back filled but not shown: rows, records and stored states can be checked
    // at once, while placement and layout need the window on the screen, for which there is
    // OpenShown.
    std::unique_ptr<CFolionexDlg> Open() { return std::make_unique<CFolionexDlg>(m_books.string() + "/"); }
    // A shown library of one volume with the given book files, laid out for the first time.
    std::unique_ptr<CFolionexDlg> OpenShown(std::initializer_list<const char*> files);
    // Makes the row current as a click would, without needing the list to be visible. The title
    // column is used only to name a cell in the row.
    static void Select(CListCtrlEx* list, int row) { list->setCurrentIndex(list->model()->index(row, kTitleColumn)); }
    static int RowOf(const CListCtrlEx* list, const QString& title);

    // Held by pointer so that init can put a new directory in its place for each test; m_books
    // points into it and is good only until cleanup.
    std::unique_ptr<QTemporaryDir> m_temp;
    fs::path m_books;
};

void FolionexDlgTest::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    // Set before a dialog or a settings object exists in the test, so that whatever is kept below
    // the configuration directory starts out empty, is not shared with other tests and is deleted
    // with the directory.
    qputenv("XDG_CONFIG_HOME", (m_temp->path() + QStringLiteral("/config")).toUtf8());
    m_books = fs::path(m_temp->path().toStdString()) / "Books";
    fs::create_directories(m_books);
}

void FolionexDlgTest::cleanup()
{
    // The questions asked are kept beyond the test that caused them. Tests compare the whole list
    // or its size, so one left over would make the next test fail.
    MessageBox::ClearAsked();
    // QDir cannot remove names that are not UTF-8.
    fs::remove_all(m_temp->path().toStdString());
    // Last, because the removal above takes its path from m_temp.
    m_temp.reset();
}

// Finds a row by the title it shows, since a book's row is not fixed by the order its file was
// made in. The title is the displayed one, with control characters already replaced, and the first
// match wins where two rows share it. A missing title gives -1, which callers also use to check
// that a book is gone.
int FolionexDlgTest::RowOf(const CListCtrlEx* list, const QString& title)
{
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row, kTitleColumn) == title)
            return row;
    }
    return -1;
}

// The names are chosen so that wrong orders show. By bytes, "alpha" would come after "Zeta";
// ignoring case it comes first. "V10" stands before "V2" because '1' is less than '2': digits are
// compared as characters, not as numbers.
void FolionexDlgTest::volumes_followShowAllBooksByName()
{
    for (const char* volume : {"Poetry", "Classics", "Zeta", "alpha", "V10", "V2"})
        fs::create_directory(m_books / volume);
    // A file directly in Books must not turn up as a volume.
    Touch(m_books / "Loose - Book.htm");

    // Whatever order the file system gives them in, case ignored.
    const QStringList expected{QStringLiteral("Show All Books"), QStringLiteral("alpha"), QStringLiteral("Classics"),
                               QStringLiteral("Poetry"), QStringLiteral("V10"), QStringLiteral("V2"), QStringLiteral("Zeta")};
    const auto dialog = Open();
    QStringList shown;
    for (int i = 0; i < dialog->GetVolumeBox()->count(); ++i)
        shown << dialog->GetVolumeBox()->itemText(i);
    QCOMPARE(shown, expected);
    // Nothing is stored for the volume yet, so the box starts on "Show All Books".
    QCOMPARE(dialog->GetVolumeBox()->currentIndex(), 0);
}

// The status follows both numbers: reading gives "Yes" at either percentage, not reading at 100
// gives "Finished", and not reading at 0 gives "No". A percentage of 0 shows as a single space,
// neither "0%" nor an empty text.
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
    // The unread row stores nothing beforehand, so it also covers a book the program meets for the
    // first time.
    if (reading || percent)
        Store("Classics", "Arthur Conan Doyle - The Sign of Four.htm", reading, percent);

    const auto dialog = Open();
    const CListCtrlEx* list = dialog->GetBookList();
    QCOMPARE(list->GetItemCount(), 1);
    QCOMPARE(list->GetItemText(0, kTitleColumn), QStringLiteral("The Sign of Four"));
    QCOMPARE(list->GetItemText(0, kAuthorColumn), QStringLiteral("Arthur Conan Doyle"));
    QCOMPARE(list->GetItemText(0, kStatusColumn), status);
    QCOMPARE(list->GetItemText(0, kPercentColumn), percentText);
    // The progress column has no text of its own, so a number appearing here would be an error.
    QCOMPARE(list->GetItemText(0, kProgressColumn), QString());
    const QPixmap image = list->model()->index(0, kTitleColumn).data(Qt::DecorationRole).value<QPixmap>();
    // The picture depends on the reading flag alone: a finished book, with reading 0 and 100 %,
    // shows the closed book again. The pixmaps are compared as images because QPixmap has no
    // comparison by content.
    const unsigned book = reading ? Pictures::kOpenBook : Pictures::kClosedBook;
    QCOMPARE(image.toImage(), Pictures::LoadMaskedBitmap(book, Pictures::kWhite).toImage());
}

// Covers what is left out of a listing: folders, files outside a volume and names that are not
// taken for books.
void FolionexDlgTest::listing_skipsFoldersSkippedNamesAndLooseFiles()
{
    fs::create_directory(m_books / "A");
    fs::create_directory(m_books / "B");
    // Only Emma.htm and BOOK.ZIP of these are expected. Book.exe.txt and my.rarities.htm have .exe
    // and .rar inside the name though they do not end in them, and README has no extension at all.
    // A plain .txt is listed, as listing_survivesOddFileNames shows, so it is the inner .exe that
    // counts.
    for (const char* name : {"Emma.htm", "BOOK.ZIP", "setup.exe", "Book.exe.txt", "my.rarities.htm", "README"})
        Touch(m_books / "A" / name);
    // A folder, although its name looks like that of a book.
    fs::create_directory(m_books / "A" / "Sub.htm");
    // A hyphen without spaces around it also parts author from title: the row reads Austen and
    // Persuasion.
    Touch(m_books / "B" / "Austen-Persuasion.pdf");
    Touch(m_books / "Loose.htm");

    const auto dialog = Open();
    QStringList titles;
    for (int row = 0; row < dialog->GetBookList()->GetItemCount(); ++row)
        titles << dialog->GetBookList()->GetItemText(row, kTitleColumn);
    // Sorted here so that the test depends on which books are listed and not on the order of the
    // rows.
    titles.sort();
    QCOMPARE(titles, (QStringList{QStringLiteral("BOOK"), QStringLiteral("Emma"), QStringLiteral("Persuasion")}));

    // Choosing a volume fills the list anew at once, with no button in between; of the three books
    // only the one in B remains.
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
    // Between them the names hold printf marks, both kinds of quote, a line break, a backslash, a
    // leading dash, bytes that are not UTF-8 and a right-to-left override. The long one is 251
    // letters and 4 for ".htm", 255 bytes, the longest name common Linux file systems take.
    const std::string odd[] = {"100% %s %n \"q\" 'q'.htm", "line\nbreak.htm", "back\\slash.htm",
                               "-leading dash.htm", "bad \xff\xfe utf8.htm", std::string(251, 'n') + ".htm",
                               "Mallory - Invoice\u202Efdp.txt"};
    for (const std::string& name : odd)
        Touch(m_books / "Odd" / name);

    const auto dialog = Open();
    QCOMPARE(dialog->GetBookList()->GetItemCount(), int(std::size(odd)));
    // Shown as well as filled, so that the names also pass through the painting of the rows.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(StoredNumber(BookKey("Odd", "100% %s %n \"q\" 'q'.htm"), "Version"), 1);
    QCOMPARE(StoredNumber(BookKey("Odd", "bad \xff\xfe utf8.htm"), "Version"), 1);
    QCOMPARE(StoredNumber(BookKey("Odd", std::string(251, 'n') + ".htm"), "Version"), 1);
    // Neither the full name nor its first part may have a key: with the backslash taken as a
    // separator, the state would have gone into a key slash.htm below one called back.
    QCOMPARE(StoredNumber(BookKey("Odd", "back\\slash.htm"), "Version"), -99);
    QCOMPARE(StoredNumber(BookKey("Odd", "back"), "Version"), -99);
    // A bidirectional control cannot reorder what the row reads; the key keeps the name's bytes.
    QVERIFY(RowOf(dialog->GetBookList(), QStringLiteral("Invoice\uFFFDfdp")) >= 0);
    QCOMPARE(StoredNumber(BookKey("Odd", "Mallory - Invoice\u202Efdp.txt"), "Version"), 1);

    // A line break in a name shows as its symbol, in a row as high as every other.
    CListCtrlEx* list = dialog->GetBookList();
    const int broken = RowOf(list, QStringLiteral("line\u240Abreak"));
    QVERIFY(broken >= 0);
    // Any other row will do for the comparison: row 0, or row 1 when the broken name itself is in
    // row 0.
    const int other = broken == 0 ? 1 : 0;
    QCOMPARE(list->visualRect(list->model()->index(broken, kTitleColumn)).height(),
             list->visualRect(list->model()->index(other, kTitleColumn)).height());
}

// Opening the dialog is enough to store a new book's state, without the window being shown or the
// book opened. The check before Open proves that the key was not there already.
void FolionexDlgTest::firstListing_storesTheBookKey()
{
    fs::create_directory(m_books / "Classics");
    Touch(m_books / "Classics" / "Jane Austen - Emma.htm");
    const std::string key = BookKey("Classics", "Jane Austen - Emma.htm");
    QCOMPARE(StoredNumber(key, "Version"), -99);

    const auto dialog = Open();
    QCOMPARE(StoredNumber(key, "Version"), 1);
    // The values a book gets when nothing was stored for it; a change to these defaults has to be
    // made here too.
    QCOMPARE(StoredNumber(key, "FontSize"), 2);
    QCOMPARE(StoredNumber(key, "ScollTime"), 287);
}

void FolionexDlgTest::firstListingOnceDrawn_followsTheWindow_data()
{
    QTest::addColumn<bool>("startedAtLogon");
    QTest::newRow("window drawn") << false;
    QTest::newRow("straight to the tray, never drawn") << true;
}

// The program's own window lists its books only once it is on the screen (or has gone
// into the tray without being drawn): then the rows, the remembered volume and the first
// stored states are those a listing at once gives.
void FolionexDlgTest::firstListingOnceDrawn_followsTheWindow()
{
    QFETCH(bool, startedAtLogon);
    for (const char* volume : {"Classics", "Poetry"})
        fs::create_directory(m_books / volume);
    Touch(m_books / "Classics" / "Jane Austen - Emma.htm");
    Touch(m_books / "Poetry" / "John Keats - Odes.htm");
    const std::string key = BookKey("Poetry", "John Keats - Odes.htm");
    const CCurrentUserRegistryObject reg;
    // Index 0 is "Show All Books" and the volumes follow by name, so 2 is Poetry.
    RegistryWriteDword(reg, kProgramKey, "BookSortNdx", 2);
    // The two settings are the same in both rows; only m_bStartedAtLogon differs, which shows that
    // they do not send the window to the tray unless it was started at logon.
    RegistryWriteDword(reg, kProgramKey, "AutoStart", 1);
    RegistryWriteDword(reg, kProgramKey, "SysTray", 1);

    CFolionexDlg dialog(m_books.string() + "/", nullptr, CFolionexDlg::FirstListing::OnceDrawn);
    dialog.m_bStartedAtLogon = startedAtLogon;
    // The state between construction and first paint: the volume box is already filled and on the
    // remembered volume, but there are no records and no book has been stored.
    QCOMPARE(dialog.GetVolumeBox()->currentText(), QStringLiteral("Poetry"));
    QCOMPARE(dialog.GetRecordCount(), 0);
    QCOMPARE(StoredNumber(key, "Version"), -99);

    dialog.show();
    // A window started at logon does not come onto the screen, so waiting for it to be exposed
    // would fail; there the listing itself is what to wait for.
    if (!startedAtLogon)
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(dialog.GetRecordCount(), 1);
    QCOMPARE(dialog.GetBookList()->GetItemText(0, kTitleColumn), QStringLiteral("Odes"));
    QCOMPARE(StoredNumber(key, "Version"), 1);
    // Only the books that were listed get a key, and Classics was not the chosen volume.
    QCOMPARE(StoredNumber(BookKey("Classics", "Jane Austen - Emma.htm"), "Version"), -99);

    // Later paints list nothing again: the records stay those of the first listing.
    const CBookRecord* first = dialog.GetRecord(0);
    dialog.repaint();
    QTest::qWait(20);
    // Compared by address, not by content, since a second listing could give equal records that
    // are nevertheless new ones.
    QCOMPARE(dialog.GetRecord(0), first);
}

// Records keep the order in which the folders gave their files, whatever order the rows are in.
// FindSelectedRecord gives an index into this order, not a row number.
void FolionexDlgTest::records_keepTheOrderFilesWereFound()
{
    for (const char* volume : {"One", "Two"}) {
        fs::create_directory(m_books / volume);
        for (const char* file : {"c - C.htm", "a - A.htm", "b - B.htm"})
            Touch(m_books / volume / file);
    }
    // The order a directory iterator gives is unspecified, so the expected one is not written down
    // but read from the same, unchanged folders. Only names are collected, as "One/a - A.htm", the
    // form GetRelativeFilePath gives.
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

// Rows and records are counted separately, so a limit of a thousand on either would show with the
// 1001st book.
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
    // Nothing is selected after the first fill, and that is reported as -1. Callers have to check
    // for it before they ask for a record.
    QCOMPARE(dialog->FindSelectedRecord(), -1);

    // Both rows show the same title and author, so a search by text would find the first record
    // twice; the set would then hold one index and not two.
    QSet<int> chosen;
    for (int row = 0; row < 2; ++row) {
        list->setCurrentIndex(list->model()->index(row, kTitleColumn));
        const int index = dialog->FindSelectedRecord();
        QVERIFY(index >= 0);
        // The row's item data is the address of its record, which ties a row to its book even
        // where the row number and the record index differ.
        QCOMPARE(dialog->GetRecord(index), list->GetItemData(row));
        chosen.insert(index);
    }
    QCOMPARE(chosen.size(), 2);
}

// A refill shows the state a book was given and stores nothing; the library's one store
// function stores it.
void FolionexDlgTest::refill_showsGivenStatesAndStoresNothing()
{
    fs::create_directory(m_books / "Classics");
    Touch(m_books / "Classics" / "Jane Austen - Emma.htm");
    // Opening stores the new book with percentage 0 and bookmark 0, the values expected to be
    // still there after the refill.
    const auto dialog = Open();
    CBookRecord* book = dialog->GetRecord(0);
    ReadingState state = book->State();
    // The reading flag, then the percentage.
    state.progress = {1, 30};
    state.offset = 777;
    // Changes the record in memory only; StoreBookStates is what writes it.
    book->SetState(state);

    // The folder is listed again here. The state set above has to outlive that, though the stored
    // one still says 0 %.
    dialog->FillBookList();
    const std::string key = BookKey("Classics", "Jane Austen - Emma.htm");
    QCOMPARE(dialog->GetBookList()->GetItemText(0, kPercentColumn), QStringLiteral("30%"));
    QCOMPARE(dialog->GetBookList()->GetItemText(0, kStatusColumn), QStringLiteral("Yes"));
    QCOMPARE(StoredNumber(key, "Percentage Complete"), 0);
    QCOMPARE(StoredNumber(key, "BookMarkCurrent"), 0);

    QVERIFY(dialog->StoreBookStates());
    QCOMPARE(StoredNumber(key, "Percentage Complete"), 30);
    QCOMPARE(StoredNumber(key, "BookMarkCurrent"), 777);
}

void FolionexDlgTest::refill_followsFilesAddedAndRemoved()
{
    fs::create_directory(m_books / "Vol");
    for (const char* file : {"A - Kept.htm", "B - Removed.htm"})
        Touch(m_books / "Vol" / file);
    const auto dialog = Open();
    CListCtrlEx* list = dialog->GetBookList();
    // Both records are marked finished, because which of the two files was found first is not
    // known.
    for (int i : {0, 1})
        dialog->GetRecord(i)->SetState({{0, 100}});
    QVERIFY(dialog->StoreBookStates());

    fs::remove(m_books / "Vol" / "B - Removed.htm");
    Touch(m_books / "Vol" / "C - Added.htm");
    dialog->FillBookList();
    // The refill lists the added book but does not make its key. The first listing does so by
    // itself, while after a later one it takes StoreBookStates.
    QCOMPARE(StoredNumber(BookKey("Vol", "C - Added.htm"), "Version"), -99);
    QVERIFY(dialog->StoreBookStates());
    QCOMPARE(list->GetItemCount(), 2);
    QVERIFY(RowOf(list, QStringLiteral("Removed")) < 0);
    QCOMPARE(list->GetItemText(RowOf(list, QStringLiteral("Kept")), kStatusColumn), QStringLiteral("Finished"));
    QCOMPARE(list->GetItemText(RowOf(list, QStringLiteral("Added")), kStatusColumn), QStringLiteral("No"));
    // A book that has gone keeps its stored state, so it is still there should the file come back.
    QCOMPARE(StoredNumber(BookKey("Vol", "B - Removed.htm"), "Percentage Complete"), 100);
    QCOMPARE(StoredNumber(BookKey("Vol", "C - Added.htm"), "Version"), 1);
}

namespace {

// Part of the laptop's file name and of the header inside, which have to agree for the file to
// pass as one that computer wrote.
const std::string kLaptopId(32, 'b');

// Another computer's places file, as its program writes it.
void WriteLaptopFile(const fs::path& folder, std::vector<SharedPlace> places)
{
    // The list is taken by value so that its entries can be given the computer's name here;
    // callers leave that field empty.
    for (SharedPlace& place : places)
        place.computerName = "LAPTOP";
    // The stream is a temporary and closes with the statement, so the whole file is on disk before
    // a dialog reads the folder.
    std::ofstream(folder / ("LAPTOP-" + kLaptopId + ".folionex-places"), std::ios::binary)
        << FormatPlacesFile({kLaptopId, "LAPTOP"}, "t", places);
}

// A file that cannot be opened reads as an empty text, so the caller's check for a line fails and
// the test does not stop in another way.
QString ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return QString::fromStdString(std::string(std::istreambuf_iterator<char>(file), {}));
}

} // namespace

// The list shows the newest state of each book, the laptop's where it is newer; hostile files
// beside it change nothing; a state stored here goes into this computer's file alone.
void FolionexDlgTest::sharing_showsTheNewestStateAndWritesOnlyItsOwnFile()
{
    fs::create_directory(m_books / "Vol");
    for (const char* file : {"A - Newer There.htm", "B - Newer Here.htm", "C - Only Here.htm"})
        Touch(m_books / "Vol" / file);
    // Beside Books and not in it, or the folder would be listed as a volume.
    const fs::path shared = fs::path(m_temp->path().toStdString()) / "Shared";
    fs::create_directory(shared);
    const CCurrentUserRegistryObject registry;
    // Must be stored before the dialog opens, since its first listing already shows the other
    // computer's places.
    QVERIFY(WriteValue(registry, kPlacesFolder, shared.string()));
    QVERIFY(RegistryWriteDword(registry, BookKey("Vol", "B - Newer Here.htm"), "Version", 1));
    QVERIFY(RegistryWriteDword(registry, BookKey("Vol", "B - Newer Here.htm"), "IsReading", 1));
    QVERIFY(RegistryWriteDword(registry, BookKey("Vol", "B - Newer Here.htm"), "Percentage Complete", 20));
    // This evening: the laptop's states before and after this computer's.
    const std::int64_t before = UtcNow() - 3600;
    // The three times lie 60, 30 and 1 minute back, so before is older than here and here is older
    // than after, and none of them is in the future.
    const std::int64_t here = UtcNow() - 1800;
    const std::int64_t after = UtcNow() - 60;
    QVERIFY(RegistryWriteString(registry, BookKey("Vol", "B - Newer Here.htm"), "StateTime", FormatUtc(here)));
    // The first line should win, as nothing was read here; the second should lose, being half an
    // hour older than the state stored here, so 20 % shows and not 90 %. The third names a book
    // this library does not have.
    WriteLaptopFile(shared, {{"Vol", "A - Newer There.htm", {1, 63}, "", 2, after, "", ""},
                             {"Vol", "B - Newer Here.htm", {1, 90}, "", 2, before, "", ""},
                             {"Other Library", "X - Elsewhere.htm", {1, 5}, "", 2, after, "", ""}});
    // Its line would mark the book as finished at a time later than the others. The header gives
    // format 99 where the program writes 1, so the file must not be read at all.
    std::ofstream(shared / ("NEWER-" + std::string(32, 'c') + ".folionex-places")) << "folionex-places\t99\t" << std::string(32, 'c') << "\tt\n"
                                                                                   << "Vol\tA - Newer There.htm\tfinished\t100\t2\t2030-01-01T00:00:00Z\tNEWER\t\n";
    // The length is passed because the text begins with a zero byte, at which a plain literal
    // would end: 3 control bytes and 7 letters make 10.
    std::ofstream(shared / ("BINARY-" + std::string(32, 'd') + ".folionex-places"), std::ios::binary) << std::string("\0\xff\x01garbage", 10);
    // A conflict copy as a file synchroniser names it: well formed and newer, but not under the
    // name PlacesFileName gives. If it counted, "Only Here" would show as finished; the check
    // below expects "No".
    std::ofstream(shared / ("LAPTOP-" + kLaptopId + ".sync-conflict-20261218-214005-ABCDEFG.folionex-places"))
        << FormatPlacesFile({kLaptopId, "LAPTOP"}, "t", {{"Vol", "C - Only Here.htm", {0, 100}, "", 2, after, "LAPTOP", kLaptopId}});

    const auto dialog = Open();
    CListCtrlEx* list = dialog->GetBookList();
    const int there = RowOf(list, QStringLiteral("Newer There"));
    QCOMPARE(list->GetItemText(there, kPercentColumn), QStringLiteral("63%"));
    QVERIFY(list->model()->index(there, kTitleColumn).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Last read on LAPTOP")));
    const int hereRow = RowOf(list, QStringLiteral("Newer Here"));
    QCOMPARE(list->GetItemText(hereRow, kPercentColumn), QStringLiteral("20%"));
    // No tool tip, because the newest state of this book is this computer's own.
    QVERIFY(list->model()->index(hereRow, kTitleColumn).data(Qt::ToolTipRole).isNull());
    QCOMPARE(list->GetItemText(RowOf(list, QStringLiteral("Only Here")), kStatusColumn), QStringLiteral("No"));
    QCOMPARE(StoredNumber(BookKey("Vol", "A - Newer There.htm"), "Percentage Complete"), 0); // shown, not taken

    // Reset Book here is the newest state: the list and this computer's file say so.
    Select(list, there);
    // The answer has to be queued first: OnResetBook returns only once its question has been
    // answered.
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    dialog->OnResetBook();
    QCOMPARE(list->GetItemText(RowOf(list, QStringLiteral("Newer There")), kStatusColumn), QStringLiteral("No"));
    // Found by the start of the name, this computer's. Exactly one file is expected, so neither a
    // second own file nor a missing one goes unnoticed.
    std::vector<fs::path> own;
    for (const auto& entry : fs::directory_iterator(shared)) {
        if (entry.path().filename().string().rfind(dialog->Sharing().ThisComputer().name, 0) == 0)
            own.push_back(entry.path());
    }
    QCOMPARE(own.size(), std::size_t(1));
    const QString text = ReadAll(own[0]);
    QVERIFY(text.startsWith(QStringLiteral("folionex-places\t1\t") + QString::fromStdString(dialog->Sharing().ThisComputer().id)));
    QVERIFY(text.contains(QStringLiteral("Vol\tA - Newer There.htm\tunread\t0\t")));
    // Written with the time the state was stored with, not the time of this write; otherwise
    // storing one book would make the others look newer than they are.
    QVERIFY(text.contains(QStringLiteral("Vol\tB - Newer Here.htm\treading\t20\t2\t") + QString::fromStdString(FormatUtc(here))));
    QVERIFY(!text.contains(QStringLiteral("Only Here"))); // never read here: nothing to share
    // The laptop's own file is as it was.
    QVERIFY(ReadAll(shared / ("LAPTOP-" + kLaptopId + ".folionex-places")).contains(QStringLiteral("\treading\t63\t")));
}

// This computer's file is read back at the next start: books read here and no longer listed
// (their volume unplugged) keep their lines when the file is written again.
void FolionexDlgTest::sharing_keepsItsOwnLinesOfBooksNoLongerListed()
{
    fs::create_directory(m_books / "Vol");
    constexpr std::array kFiles = {"A - Stays.htm", "B - Unplugged.htm", "C - Unplugged.htm"};
    for (const char* file : kFiles)
        Touch(m_books / "Vol" / file);
    const fs::path shared = fs::path(m_temp->path().toStdString()) / "Shared";
    fs::create_directory(shared);
    const CCurrentUserRegistryObject registry;
    QVERIFY(WriteValue(registry, kPlacesFolder, shared.string()));
    // The same state for all the files, read ten minutes ago, so that the first run has a line to
    // write for each.
    for (const char* file : kFiles) {
        QVERIFY(RegistryWriteDword(registry, BookKey("Vol", file), "Version", 1));
        QVERIFY(RegistryWriteDword(registry, BookKey("Vol", file), "IsReading", 1));
        QVERIFY(RegistryWriteDword(registry, BookKey("Vol", file), "Percentage Complete", 40));
        QVERIFY(RegistryWriteString(registry, BookKey("Vol", file), "StateTime", FormatUtc(UtcNow() - 600)));
    }
    // Returns the first file it meets, which is right only because this test puts nothing else
    // into the shared folder. Before the file exists it gives an empty text.
    const auto ownFile = [&] {
        for (const auto& entry : fs::directory_iterator(shared))
            return ReadAll(entry.path());
        return QString();
    };
    {
        const auto dialog = Open();
        // Waits until both lines are on disk. The block then ends the first dialog, so the second
        // one can know of these books only from the file.
        QVERIFY(QTest::qWaitFor([&] { return ownFile().count(QStringLiteral(" - Unplugged.htm")) == 2; }));
    }
    fs::remove(m_books / "Vol" / kFiles[1]);
    fs::remove(m_books / "Vol" / kFiles[2]);

    const auto dialog = Open();
    CListCtrlEx* list = dialog->GetBookList();
    // Resetting the book that is left causes the file to be written again, and with it the lines
    // of the two books that no longer have a record.
    Select(list, RowOf(list, QStringLiteral("Stays")));
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    dialog->OnResetBook();
    const QString text = ownFile();
    QVERIFY2(text.contains(QStringLiteral("Vol\tA - Stays.htm\tunread\t0\t")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Vol\tB - Unplugged.htm\treading\t40\t")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Vol\tC - Unplugged.htm\treading\t40\t")), qPrintable(text));
}

void FolionexDlgTest::sharing_asksBeforeOpeningAnotherComputersPlace_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

// Opening a book whose newer place is the laptop's asks; Yes takes its place, No keeps this
// computer's and is not asked again. The reader module is not there: the question comes first.
void FolionexDlgTest::sharing_asksBeforeOpeningAnotherComputersPlace()
{
    QFETCH(int, answer);
    fs::create_directory(m_books / "Vol");
    Touch(m_books / "Vol" / "A - Book.htm");
    const fs::path shared = fs::path(m_temp->path().toStdString()) / "Shared";
    fs::create_directory(shared);
    // As in the other sharing tests, the folder is set before the dialog opens.
    QVERIFY(WriteValue(CCurrentUserRegistryObject(), kPlacesFolder, shared.string()));
    WriteLaptopFile(shared, {{"Vol", "A - Book.htm", {1, 63}, "p/2 0 Call me", 2, UtcNow(), "", ""}});
    const auto dialog = Open();
    CBookRecord& book = *dialog->GetRecord(0);
    // Nothing was read here, so the laptop's place is the newer one. Without this PlaceToOpen
    // would have no reason to ask.
    QVERIFY(book.NewerElsewhere());

    MessageBox::SetNextAnswer(QMessageBox::StandardButton(answer));
    // Asks, and returns the state to open the book with; the checks below are on that returned
    // state.
    const ReadingState place = dialog->PlaceToOpen(book);
    QCOMPARE(MessageBox::Asked().size(), 1);
    QVERIFY(MessageBox::Asked()[0].startsWith(QStringLiteral("You last read this book on LAPTOP (63%, ")));
    QVERIFY(MessageBox::Asked()[0].endsWith(QStringLiteral("). Continue from there?")));
    if (answer == QMessageBox::Yes) {
        // The laptop's percentage and text anchor are taken over. Its file carries no scroll
        // offset, so the width that would belong to one is 0.
        QCOMPARE(place.progress, (ReadingProgress{1, 63}));
        QCOMPARE(place.anchor, std::string("p/2 0 Call me"));
        QCOMPARE(place.offsetWidth, 0);
    } else {
        // Declining gives this computer's own state, here that of an unread book, not a mixture of
        // the two.
        QCOMPARE(place.progress, ReadingProgress{});
        // No answer is queued for this call, and the number of questions must stay at one.
        dialog->PlaceToOpen(book);
        QCOMPARE(MessageBox::Asked().size(), 1); // not asked again
        // A record made afresh has only the stored settings to read from, so this shows that the
        // refusal itself was stored.
        QVERIFY(!CBookRecord("Vol", "A - Book.htm").State().declinedPlace.empty()); // nor after a restart
    }
}

namespace {

// What the program logs about places files, while a test listens; Qt's own warnings aside.
QStringList g_warnings;

// A Qt message handler is a plain function and can capture nothing, which is why the texts go into
// a global list. While it is installed, messages that do not match are dropped and not passed on.
void KeepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QStringLiteral("places file")))
        g_warnings << message;
}

// The one line that names the test's book properly. Its 63 % in the list proves that the line was
// taken, a blank that it was not.
const std::string kLaptopLine = "Vol\tA - Book.htm\treading\t63\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n";

// The format number, the laptop's id and a last field, ended by a line break; the lines of books
// follow directly.
std::string LaptopHeader()
{
    return "folionex-places\t1\t" + kLaptopId + "\tt\n";
}

// Has 40 % where kLaptopLine has 63 %, so a line that should have been left out but counted could
// not be mistaken for the good one.
std::string Line(const std::string& volume, const std::string& file)
{
    return volume + "\t" + file + "\treading\t40\t2\t2026-12-18T21:40:05Z\tLAPTOP\t\n";
}

// Lines of as many books, numbered.
std::string ManyLines(std::size_t count, const std::string& volume, const std::string& file)
{
    // The volumes repeat after 50 while the file numbers run on: entry 51 is in volume 1 with file
    // 51.htm, after the given beginnings. No two lines name the same book.
    std::string lines;
    for (std::size_t i = 0; i < count; ++i)
        lines += Line(volume + std::to_string(i % 50), file + std::to_string(i) + ".htm");
    return lines;
}

} // namespace

void FolionexDlgTest::sharing_leavesOutHostileFilesWithOneLineEach_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown"); // the book's "%" column: the laptop's 63% when its line counts
    QTest::addColumn<QString>("warning"); // the one line logged; empty: none
    std::string huge = LaptopHeader() + kLaptopLine;
    // Each line is at least 78 bytes long, so one for every 60 bytes of the limit is sure to pass
    // it. The good line comes first, and the blank expected for it shows that the file is left out
    // as a whole and not read up to the limit.
    huge += ManyLines(kMaxPlacesFileBytes / 60, "Other Library ", "X - Elsewhere ");
    QTest::newRow("over the size limit") << QByteArray::fromStdString(huge) << QStringLiteral(" ")
                                         << QStringLiteral("Ignoring the places file LAPTOP-*: larger than 64 MiB");
    // The first two have a volume that is not a plain name, the last two a file that is not.
    // Joined to the Books folder, "Vol/../Vol" and "../Vol/A - Book.htm" would lead to the very
    // book listed, so resolving the path is not enough to refuse them.
    QTest::newRow("names that are not plain")
        << QByteArray::fromStdString(LaptopHeader() + Line("..", "A - Book.htm") + Line("Vol/../Vol", "A - Book.htm")
                                     + Line("Vol", "../Vol/A - Book.htm") + Line("Vol", "sub/A - Book.htm"))
        << QStringLiteral(" ") << QStringLiteral("Ignoring 4 lines of the places file LAPTOP-*");
    // The two tabs after the file name add fields to each line. The good line stands at the end
    // and must still count after a hundred thousand that did not.
    QTest::newRow("100,000 lines that do not parse")
        << QByteArray::fromStdString(LaptopHeader() + ManyLines(100'000, "\x01\xff", "A - Book\t\t") + kLaptopLine)
        << QStringLiteral("63%") << QStringLiteral("Ignoring 100000 lines of the places file LAPTOP-*");
    // These lines parse and are merely of no use here, which is no cause for a warning.
    QTest::newRow("100,000 books of another library")
        << QByteArray::fromStdString(LaptopHeader() + ManyLines(100'000, "Other Library ", "X - Elsewhere ") + kLaptopLine)
        << QStringLiteral("63%") << QString();
}

// A hostile file of another computer is left out, or the lines of it that do not name a plain
// book of this library, with one line in the log however often the folder is read; the program
// goes on sharing its own places.
void FolionexDlgTest::sharing_leavesOutHostileFilesWithOneLineEach()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    QFETCH(QString, warning);
    fs::create_directory(m_books / "Vol");
    Touch(m_books / "Vol" / "A - Book.htm");
    const fs::path shared = fs::path(m_temp->path().toStdString()) / "Shared";
    fs::create_directory(shared);
    QVERIFY(WriteValue(CCurrentUserRegistryObject(), kPlacesFolder, shared.string()));
    // Written by length, so that the bytes reach the file exactly as the row gives them.
    std::ofstream(shared / ("LAPTOP-" + kLaptopId + ".folionex-places"), std::ios::binary)
        .write(content.constData(), content.size());

    g_warnings.clear();
    // Installed before Open, whose listing reads the folder for the first time.
    const QtMessageHandler before = qInstallMessageHandler(KeepWarnings);
    const auto dialog = Open();
    CListCtrlEx* list = dialog->GetBookList();
    dialog->FillBookList(); // read again: said once
    // Put back before the first check, because a failing check returns from the test at once and
    // would leave the handler in place for the tests that follow.
    qInstallMessageHandler(before);
    QCOMPARE(list->GetItemText(0, kPercentColumn), shown);
    QVERIFY2(g_warnings.size() == (warning.isEmpty() ? 0 : 1), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    // The expected text has * where the file name carries the id. The match is unanchored, so the
    // message may say more before or after it.
    if (!warning.isEmpty())
        QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(warning, QRegularExpression::UnanchoredWildcardConversion))
                     .match(g_warnings[0])
                     .hasMatch(),
                 qPrintable(g_warnings[0]));

    // Unharmed: a state stored here goes into this computer's file.
    ReadingState read = dialog->GetRecord(0)->State();
    read.progress = {1, 30};
    // The time decides which computer's state is the newest, so a state set by hand needs one; the
    // laptop's lines are dated separately.
    read.changedUtc = UtcNow();
    dialog->GetRecord(0)->SetState(read);
    QVERIFY(dialog->StoreBookStates());
    const fs::path own = shared / PlacesFileName(dialog->Sharing().ThisComputer());
    QVERIFY(ReadAll(own).contains(QStringLiteral("Vol\tA - Book.htm\treading\t30\t")));
}

void FolionexDlgTest::sharing_takesANewIdWhenItsSettingsWereCopied_data()
{
    QTest::addColumn<bool>("underItsOwnName"); // the copy writes where this computer does
    QTest::newRow("a file of another name") << false;
    QTest::newRow("its own file written by another") << true;
}

// A copy of this computer's settings on another computer writes under the same id: this
// computer takes a new one, once the folder shows it, and writes its places under it.
void FolionexDlgTest::sharing_takesANewIdWhenItsSettingsWereCopied()
{
    QFETCH(bool, underItsOwnName);
    fs::create_directory(m_books / "Vol");
    Touch(m_books / "Vol" / "A - Book.htm");
    const fs::path shared = fs::path(m_temp->path().toStdString()) / "Shared";
    fs::create_directory(shared);
    QVERIFY(WriteValue(CCurrentUserRegistryObject(), kPlacesFolder, shared.string()));
    // The identity already exists here; the copy below has to be made from it, so the order cannot
    // be turned round.
    const auto dialog = Open();
    ReadingState read = dialog->GetRecord(0)->State();
    read.progress = {1, 30};
    read.changedUtc = UtcNow();
    dialog->GetRecord(0)->SetState(read);
    QVERIFY(dialog->StoreBookStates());
    const ComputerIdentity before = dialog->Sharing().ThisComputer();
    // Reads the folder again with this computer's own file in it. That must not be taken for a
    // copy, or the id would change with each refill.
    dialog->FillBookList();
    QCOMPARE(dialog->Sharing().ThisComputer().id, before.id); // its own writes are its own

    // The id is the same in both rows. Under another name the copy adds a second file; under the
    // same name it overwrites the one just written, so that name and id alone no longer tell whose
    // file it is.
    const ComputerIdentity copy{before.id, underItsOwnName ? before.name : std::string("LAPTOP")};
    std::ofstream(shared / PlacesFileName(copy), std::ios::binary)
        << FormatPlacesFile(copy, "the copy's write", {{"Vol", "A - Book.htm", {1, 77}, "", 2, UtcNow(), copy.name, copy.id}});
    // The copy is noticed when the folder is read, not while the program is idle.
    dialog->FillBookList();
    const std::string id = dialog->Sharing().ThisComputer().id;
    QVERIFY(id != before.id && IsComputerId(id));
    // The new id has to be stored too, or the next start would return to the shared one.
    std::string stored;
    ReadValue(CCurrentUserRegistryObject(), kComputerId, stored);
    QCOMPARE(stored, id);
    // 30 % is this computer's own place; the copy's line says 77 %. The new file must be written
    // from the state here and not taken over from the copy.
    QVERIFY(ReadAll(shared / PlacesFileName(dialog->Sharing().ThisComputer())).contains(QStringLiteral("Vol\tA - Book.htm\treading\t30\t")));
}

void FolionexDlgTest::selectedVolume_isRememberedByOnOK()
{
    for (const char* volume : {"V1", "V2", "V3"}) {
        fs::create_directory(m_books / volume);
        Touch(m_books / volume / (std::string(volume) + " - Book.htm"));
    }
    // "Show All Books" is 0, so V1, V2 and V3 are 1, 2 and 3.
    const int third = 3;
    {
        const auto dialog = Open();
        QCOMPARE(dialog->GetBookList()->GetItemCount(), 3);
        dialog->GetVolumeBox()->setCurrentIndex(third);
        QCOMPARE(dialog->GetBookList()->GetItemCount(), 1);
        dialog->OnOK();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Ending the dialog also frees its records; pointers obtained from GetRecord are no longer
        // good after OnOK.
        QCOMPARE(dialog->GetRecordCount(), 0);
    }
    QCOMPARE(StoredNumber(std::string(kProgramKey), "BookSortNdx"), third);

    const auto again = Open();
    QCOMPARE(again->GetVolumeBox()->currentIndex(), third);
    QCOMPARE(again->GetBookList()->GetItemCount(), 1);
    const QString volume = again->GetVolumeBox()->currentText();
    // Each file is named after its volume, "V3 - Book.htm" in V3, so the author column tells which
    // volume was listed.
    QCOMPARE(again->GetBookList()->GetItemText(0, kAuthorColumn), volume);
}

void FolionexDlgTest::rememberedVolumeOutOfRange_fallsBackToShowAllBooks()
{
    fs::create_directory(m_books / "Only");
    Touch(m_books / "Only" / "Emma.htm");
    // With one volume the box has only the entries 0 and 1. A remembered 5, as left by a library
    // that has shrunk, must select the first entry, not none.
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
    // Removed after the volume box was filled, so the box still offers a folder that is no longer
    // there, and choosing it has to end in an empty list.
    fs::remove_all(m_books / "Gone");
    dialog->GetVolumeBox()->setCurrentIndex(1);
    QCOMPARE(dialog->GetBookList()->GetItemCount(), 0);

    fs::remove_all(m_books);
    const auto none = Open();
    // Without the Books folder itself, "Show All Books" is still offered.
    QCOMPARE(none->GetVolumeBox()->count(), 1);
    QCOMPARE(none->GetBookList()->GetItemCount(), 0);
}

void FolionexDlgTest::sampleLibrary_showsItsBooksByTheCatalogueRules()
{
    // Here the path is the sample library's, not the temporary folder; the settings written for
    // its books still go to the test's own configuration directory.
    CFolionexDlg dialog(FOLIONEX_SAMPLE_BOOKS);
    QStringList rows;
    for (int row = 0; row < dialog.GetBookList()->GetItemCount(); ++row)
        rows << dialog.GetBookList()->GetItemText(row, kAuthorColumn) + QStringLiteral(" / ")
                    + dialog.GetBookList()->GetItemText(row, kTitleColumn);
    rows.sort();
    // A name without an author part shows its title in both columns, as the second row does. An
    // author's name with a hyphen in it stays whole.
    QCOMPARE(rows, (QStringList{
                       QStringLiteral("Ada Quill / On Walking Slowly"),
                       QStringLiteral("Field Notes on Clouds / Field Notes on Clouds"),
                       QStringLiteral("Ines Harrow / The Night Ferry"),
                       QStringLiteral("Marie-Claire Dubois / The Lighthouse Keeper's Garden"),
                       QStringLiteral("Mirela Vance / Tide Tables"),
                       QStringLiteral("Owen Tally / The Clockmaker's Apprentice"),
                       QStringLiteral("Rowan / Small Hours"),
                       QStringLiteral("Tobias Fenn / A Short Guide to Tea")}));
}

// Returns null when the window does not appear or is not laid out in time. The QVERIFY macros
// return without a value and cannot be used in a function that gives one back, so each caller has
// to check the pointer itself. An empty list of files still makes the volume.
std::unique_ptr<CFolionexDlg> FolionexDlgTest::OpenShown(std::initializer_list<const char*> files)
{
    fs::create_directories(m_books / "Shelf");
    for (const char* file : files)
        Touch(m_books / "Shelf" / file);
    auto dialog = Open();
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    // The first layout comes some time after the window is exposed and restores the stored
    // placement. Before it, sizes and positions are not yet those the tests compare.
    if (!QTest::qWaitFor([&dialog] { return dialog->IsFirstLayoutDone(); }))
        return nullptr;
    return dialog;
}

// A desktop without a tray still gets the whole window: a filled list and working buttons.
void FolionexDlgTest::withoutTrayHost_initialisesFully()
{
    // A condition of the test, not a result: with a tray the rest would prove nothing about a
    // desktop without one.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    const auto dialog = OpenShown({"Jane Austen - Emma.htm", "Ada Quill - On Walking Slowly.htm"});
    QVERIFY(dialog);
    QCOMPARE(dialog->GetBookList()->GetItemCount(), 2);
    // "Show All Books" and Shelf.
    QCOMPARE(dialog->GetVolumeBox()->count(), 2);
    auto* open = qobject_cast<CColourButton*>(dialog->GetControl(CFolionexDlg::IDC_OPEN_BOOK));
    QVERIFY(open);
    QVERIFY(open->m_bBold);
    QCOMPARE(open->m_crFace, RGB(53, 129, 185));
    QCOMPARE(open->m_crText, RGB(255, 255, 255));
}

void FolionexDlgTest::openBook_withoutSelectionAsksForOne_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("button, nothing selected") << false << false;
    QTest::newRow("double click below the rows") << false << true;
}

void FolionexDlgTest::openBook_withoutSelectionAsksForOne()
{
    QFETCH(bool, selected);
    QFETCH(bool, byDoubleClick);
    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    CListCtrlEx* list = dialog->GetBookList();
    if (selected)
        Select(list, 0);
    else
        MessageBox::SetNextAnswer(QMessageBox::Ok);

    // Five pixels above the lower edge of the list, well below its single row, so the double click
    // meets no book.
    if (byDoubleClick)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(30, list->viewport()->height() - 5));
    else
        QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_OPEN_BOOK), Qt::LeftButton);

    const QStringList expected = selected ? QStringList() : QStringList{QStringLiteral("Please Choose a Book First...")};
    if (!selected)
        QTRY_COMPARE(MessageBox::Asked(), expected);
    // Lets anything still waiting run before the second comparison, so that a question asked twice
    // is found.
    QCoreApplication::processEvents();
    QCOMPARE(MessageBox::Asked(), expected);
    QVERIFY(dialog->isVisible());
}

void FolionexDlgTest::resetBook_asksWithTheRowsOwnTitleAndAuthor_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << QStringLiteral("Jane Austen - Emma.htm") << QStringLiteral("Reset Reading stats for Emma by Jane Austen") << true;
    QTest::newRow("no") << QStringLiteral("Jane Austen - Emma.htm") << QStringLiteral("Reset Reading stats for Emma by Jane Austen") << false;
    // Both names hold marks that printf or QString::arg would replace, and they must reach the
    // question unchanged. The title has %1 as well, which would catch a text that is filled in by
    // two arg calls in turn.
    QTest::newRow("format marks in the name")
        << QStringLiteral("A %s %n - 100% %1 %n.htm") << QStringLiteral("Reset Reading stats for 100% %1 %n by A %s %n") << true;
}

// Reset makes the book unread at 0 % and keeps where the reader was in it.
void FolionexDlgTest::resetBook_asksWithTheRowsOwnTitleAndAuthor()
{
    QFETCH(QString, file);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    fs::create_directory(m_books / "Shelf");
    const std::string name = file.toStdString();
    Touch(m_books / "Shelf" / name);
    // A second book, so that asking about a row other than the selected one would show in the
    // question.
    Touch(m_books / "Shelf" / "Other - Book.htm");
    Store("Shelf", name, 1, 40);
    RegistryWriteDword(CCurrentUserRegistryObject(), BookKey("Shelf", name), "BookMarkCurrent", 777);
    const auto dialog = Open();
    CListCtrlEx* list = dialog->GetBookList();
    // Takes the title back out of the question: what stands before " by ", less the fixed
    // beginning, so "Emma" for the first row. A title with " by " in it would be cut short and
    // could not be used in this table.
    const QString title = question.section(QStringLiteral(" by "), 0, 0).mid(int(std::strlen("Reset Reading stats for ")));
    Select(list, RowOf(list, title));

    MessageBox::SetNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_RESET_BOOK), Qt::LeftButton);
    QTRY_COMPARE(MessageBox::Asked(), QStringList{question});

    // Looked up again, because the list may have been filled anew after the answer and the book
    // may stand in another row.
    const int row = RowOf(list, title);
    QCOMPARE(list->GetItemText(row, kStatusColumn), yes ? QStringLiteral("No") : QStringLiteral("Yes"));
    QCOMPARE(list->GetItemText(row, kPercentColumn), yes ? QStringLiteral(" ") : QStringLiteral("40%"));
    const std::string key = BookKey("Shelf", name);
    QCOMPARE(StoredNumber(key, "IsReading"), yes ? 0 : 1);
    QCOMPARE(StoredNumber(key, "Percentage Complete"), yes ? 0 : 40);
    QCOMPARE(StoredNumber(key, "BookMarkCurrent"), 777);
}

void FolionexDlgTest::resetBook_withoutSelectionExplains()
{
    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    // OK is the only answer here: without a selection the button explains itself and has nothing
    // to reset.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_RESET_BOOK), Qt::LeftButton);
    QTRY_COMPARE(MessageBox::Asked(),
                 QStringList{QStringLiteral("This Will reset the reading stats for a book. \n\nPlease Choose a Book First...")});
}

// The tray menu still works while a question is open: ending then would free the record the
// question is about, under the handler that waits for the answer.
void FolionexDlgTest::trayExitDuringTheResetQuestion_endsAfterTheAnswerIsStored()
{
    fs::create_directory(m_books / "Shelf");
    Touch(m_books / "Shelf" / "Jane Austen - Emma.htm");
    Store("Shelf", "Jane Austen - Emma.htm", 1, 40);
    const auto dialog = Open();
    dialog->show();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    Select(dialog->GetBookList(), 0);

    // Starts as true so that the test also fails if the function given to SetNextAnswer is never
    // run.
    bool endedWhileOpen = true;
    // The function runs while the question is open, before Yes is given back to OnResetBook; that
    // is the moment at which the tray's Exit is chosen.
    MessageBox::SetNextAnswer(QMessageBox::Yes, [&] {
        dialog->OnTrayExit();
        endedWhileOpen = !finished.isEmpty();
    });
    dialog->OnResetBook();
    QVERIFY(!endedWhileOpen);
    // The ending is put off, not dropped: it follows once OnResetBook has finished with the
    // record, hence the wait.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
    // The reset had been written by the time the program ended.
    QCOMPARE(StoredNumber(BookKey("Shelf", "Jane Austen - Emma.htm"), "IsReading"), 0);
    QCOMPARE(StoredNumber(BookKey("Shelf", "Jane Austen - Emma.htm"), "Percentage Complete"), 0);
}

void FolionexDlgTest::exit_endsOnlyOnYes()
{
    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QWidget* exitButton = dialog->GetControl(CFolionexDlg::IDC_EXIT);
    const QString question = QStringLiteral("This will exit the software. Are you sure?");

    MessageBox::SetNextAnswer(QMessageBox::No);
    QTest::mouseClick(exitButton, Qt::LeftButton);
    QTRY_COMPARE(MessageBox::Asked(), QStringList{question});
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.size(), 0);
    // After No the program must go on as before; the records, which ending frees, are still there.
    QCOMPARE(dialog->GetRecordCount(), 1);

    MessageBox::SetNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(exitButton, Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
    QCOMPARE(MessageBox::Asked(), (QStringList{question, question}));
    // Exit ends like Enter and remembers the volume: 0 is the stored "Show All Books", while -99
    // would mean that nothing was written.
    QCOMPARE(StoredNumber(std::string(kProgramKey), "BookSortNdx"), 0);
}

void FolionexDlgTest::enterAndEscape_endTheProgram_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("storedVolume");
    const int accepted = QDialog::Accepted;
    QTest::newRow("Enter in the volume box") << int(Qt::Key_Return) << int(CFolionexDlg::IDC_VOLUME) << accepted << 1;
    QTest::newRow("Enter in the list") << int(Qt::Key_Enter) << int(CFolionexDlg::IDC_BOOK_LIST) << accepted << 1;
    // A focused button does not take Enter for a click of its own.
    QTest::newRow("Enter on Open Book") << int(Qt::Key_Return) << int(CFolionexDlg::IDC_OPEN_BOOK) << accepted << 1;
    QTest::newRow("Enter on Reset Book") << int(Qt::Key_Return) << int(CFolionexDlg::IDC_RESET_BOOK) << accepted << 1;
    QTest::newRow("Enter on Options") << int(Qt::Key_Enter) << int(CFolionexDlg::IDC_OPTIONS) << accepted << 1;
    QTest::newRow("Enter on Exit") << int(Qt::Key_Return) << int(CFolionexDlg::IDC_EXIT) << accepted << 1;
    QTest::newRow("Enter on the product logo") << int(Qt::Key_Return) << int(CFolionexDlg::IDC_PRODUCT_LOGO) << accepted << 1;
    QTest::newRow("Enter on the maker's logo") << int(Qt::Key_Return) << int(CFolionexDlg::IDC_MAKER_LOGO) << accepted << 1;
    // The one row that ends with Rejected; -99 means that the volume was not stored.
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(CFolionexDlg::IDC_VOLUME) << int(QDialog::Rejected) << -99;
}

// Enter ends at once, as the window's hidden default button, and remembers the volume and
// the window's place; Esc ends at once without remembering either.
void FolionexDlgTest::enterAndEscape_endTheProgram()
{
    QFETCH(int, key);
    QFETCH(int, focus);
    QFETCH(int, result);
    QFETCH(int, storedVolume);
    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    // Moves away from entry 0, so that a stored 1 can come only from this choice.
    dialog->GetVolumeBox()->setCurrentIndex(1);
    Select(dialog->GetBookList(), 0);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QWidget* target = dialog->GetControl(focus);
    target->setFocus();

    QTest::keyClick(target, Qt::Key(key));
    // Compared without waiting, because the dialog must have ended by the time the key press
    // returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), result);
    QVERIFY(MessageBox::Asked().isEmpty());
    QCOMPARE(StoredNumber(std::string(kProgramKey), "BookSortNdx"), storedVolume);
    // The window's placement follows the same rule as the volume: stored on Enter, not on Esc.
    QCOMPARE(StoredPlacement().has_value(), result == QDialog::Accepted);
}

// Space presses the focused button, as it always does.
void FolionexDlgTest::space_pressesTheFocusedButton()
{
    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QWidget* reset = dialog->GetControl(CFolionexDlg::IDC_RESET_BOOK);
    reset->setFocus();

    // No book is selected, so the press leads to the explanation, which has only OK to answer.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    QTest::keyClick(reset, Qt::Key_Space);
    QCOMPARE(MessageBox::Asked().size(), 1);
    QVERIFY(MessageBox::Asked().constFirst().startsWith(QStringLiteral("This Will reset")));
    QCOMPARE(finished.size(), 0);
}

void FolionexDlgTest::hideAndCloseBox_minimiseWithoutTrayHost_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Hide") << false;
    QTest::newRow("close box") << true;
}

// Without a tray the window cannot come back from one: it is minimised instead, and no
// run is counted towards the greeting.
void FolionexDlgTest::hideAndCloseBox_minimiseWithoutTrayHost()
{
    QFETCH(bool, closeBox);
    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    QSignalSpy finished(dialog.get(), &QDialog::finished);

    if (closeBox)
        dialog->close();
    else
        QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_HIDE), Qt::LeftButton);
    QTRY_VERIFY(dialog->isMinimized());
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(StoredNumber(std::string(kProgramKey), "BalloonCount"), -99);
    // The placement is saved on the way to being minimised, so nothing is lost if the program is
    // not opened again in this session.
    QVERIFY(StoredPlacement().has_value());

    // What the program does when it is called back; here it has to undo the minimising.
    dialog->OnWakeUp();
    QTRY_VERIFY(!dialog->isMinimized());
    QVERIFY(dialog->isVisible());
}

void FolionexDlgTest::layout_followsTheWindowsSize_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("grown") << 210 << 130 << false;
    // The shrinking has to stop short of the minimum size, or the window would stay larger than
    // the arithmetic below assumes.
    QTest::newRow("shrunk") << -150 << -30 << false;
    QTest::newRow("wider only") << 97 << 0 << false;
    // The zeros are not used: how far the window grows depends on the screen and is measured in
    // the test.
    QTest::newRow("maximised") << 0 << 0 << true;
}

void FolionexDlgTest::layout_followsTheWindowsSize()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, maximised);
    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    // The reference is the client rectangle the controls were last laid out for. When it equals
    // the window's own, the layout has caught up, and the test waits for the same again after
    // resizing.
    QCOMPARE(dialog->GetLayoutReference(), dialog->rect());
    // How each control follows the right (x) and bottom (y) edge; the list grows with both.
    const std::map<int, QPoint> follows = {
        {CFolionexDlg::IDC_PRODUCT_LOGO, {1, 0}},
        {CFolionexDlg::IDC_OPTIONS, {1, 0}},
        {CFolionexDlg::IDC_HIDE, {1, 0}},
        {CFolionexDlg::IDC_LIBRARY_MARK, {1, 1}},
        {CFolionexDlg::IDC_MAKER_LOGO, {0, 1}},
        {CFolionexDlg::IDC_EXIT, {1, 0}},
        {CFolionexDlg::IDC_VOLUME, {0, 0}},
        {CFolionexDlg::IDC_OPEN_BOOK, {0, 0}},
        {CFolionexDlg::IDC_RESET_BOOK, {0, 0}},
    };
    std::map<int, QRect> before;
    for (const auto& [id, follow] : follows)
        before[id] = dialog->GetControl(id)->geometry();
    const QRect listBefore = dialog->GetBookList()->geometry();
    const QSize sizeBefore = dialog->size();
    QHeaderView* header = dialog->GetBookList()->header();
    // The column widths are computed anew from the list's width, so what was set by hand does not
    // last through a resize.
    header->resizeSection(kTitleColumn, 33); // whatever the user dragged it to

    if (maximised) {
        dialog->showMaximized();
        QTRY_VERIFY(dialog->isMaximized() && dialog->width() > sizeBefore.width());
        dx = dialog->width() - sizeBefore.width();
        dy = dialog->height() - sizeBefore.height();
    } else {
        dialog->resize(sizeBefore + QSize(dx, dy));
    }
    QTRY_COMPARE(dialog->GetLayoutReference(), dialog->rect());

    // Each control moves by the whole difference or not at all along an axis, and keeps its size;
    // only the list, checked next, grows.
    for (const auto& [id, follow] : follows)
        QCOMPARE(dialog->GetControl(id)->geometry(), before[id].translated(follow.x() * dx, follow.y() * dy));
    QCOMPARE(dialog->GetBookList()->geometry(), listBefore.adjusted(0, 0, dx, dy));
    // 715 is the sum of the five base widths, and 20 pixels of the list are kept free. A list 800
    // wide gives 780 / 715 = 1.09, so the columns become 283, 196, 98, 98 and 103, each rounded
    // down; together they never pass the room there is.
    const double scale = (listBefore.width() + dx - 20) / 715.0;
    const int base[] = {260, 180, 90, 90, 95};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(header->sectionSize(i), int(base[i] * scale));
}

void FolionexDlgTest::minimumSize_is579By400WithTheFrame()
{
    const auto dialog = OpenShown({});
    QVERIFY(dialog);
    dialog->resize(200, 150);
    // The minimum counts the frame, so the client area may be smaller than this by whatever the
    // frame takes.
    QCOMPARE(dialog->frameGeometry().size(), QSize(579, 400));
}

void FolionexDlgTest::firstLayout_restoresTheSavedPlacement_data()
{
    QTest::addColumn<QByteArray>("frameSet");
    QTest::addColumn<QRect>("expected"); // empty: the template's size, centred
    WindowPlacement wp;
    // Left, top, right and bottom, not a width and a height: 800 - 100 = 700 and 590 - 80 = 510,
    // as the first row expects.
    wp.normalPosition = {100, 80, 800, 590};
    const auto bytes = EncodeWindowPlacement(wp);
    const QByteArray record(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QTest::newRow("stored") << record << QRect(100, 80, 700, 510);
    // The full record has 44 bytes. This one is cut off, and the next has the right length with
    // contents that make no sense; both must be treated as if nothing were stored.
    QTest::newRow("short") << record.left(40) << QRect();
    QTest::newRow("not a placement") << QByteArray(44, '\x7f') << QRect();
    // A sound placement of the same 700 x 510, but at a place no screen shows.
    wp.normalPosition = {-9000, -9000, -8300, -8490};
    const auto offScreen = EncodeWindowPlacement(wp);
    QTest::newRow("off every screen") << QByteArray(reinterpret_cast<const char*>(offScreen.data()), 44) << QRect();
}

// The window may close before the version check starts (it waits for the window to show), or
// before the vendor's server answers.
void FolionexDlgTest::backgroundUpdateCheck_goesWithTheWindow()
{
    // A server that takes the question and never answers keeps the check under way: one
    // refused at once would end it before the look below could see it.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Sends the version check to the local server above, so the test does not depend on a network.
    QVERIFY(RegistryWriteString(CCurrentUserRegistryObject(), kProgramKey, kVendorSite.name,
                                "http://127.0.0.1:" + std::to_string(server.serverPort())));
    Open(); // the first run stores the options; the check runs from the next start on
    Open().reset(); // gone before its check started: the wait below would reach it
    auto dialog = Open();
    // The check does not start in the constructor, so there is nothing to find yet.
    QVERIFY(!dialog->findChild<CAutoUpdater*>());
    QPointer<CAutoUpdater> updater;
    // The assignment inside the condition is meant: it is tried until the child exists, and the
    // QPointer then keeps watch over that same object.
    QTRY_VERIFY_WITH_TIMEOUT((updater = dialog->findChild<CAutoUpdater*>()), 5000);
    // The updater is the dialog's child and has to go with it although its request is still open;
    // the QPointer turns null when that happens.
    dialog.reset();
    QVERIFY(updater.isNull());
}

void FolionexDlgTest::firstLayout_restoresTheSavedPlacement()
{
    QFETCH(QByteArray, frameSet);
    QFETCH(QRect, expected);
    RegistryWriteBinary(CCurrentUserRegistryObject(), kProgramKey, kFrameSet.name, frameSet.constData(),
                        std::size_t(frameSet.size()));
    // Taken from a dialog that is never shown. The stored placement is applied only with the first
    // layout, so this is still the template's size.
    const QSize templateSize = Open()->size();

    const auto dialog = OpenShown({"Jane Austen - Emma.htm"});
    QVERIFY(dialog);
    // An empty rectangle in the table asks for the default: the template's size plus what the
    // frame adds, centred in the part of the screen that is free.
    if (expected.isNull()) {
        QRect centred(QPoint(), templateSize + (dialog->frameGeometry().size() - dialog->size()));
        centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        QTRY_COMPARE(dialog->frameGeometry(), centred);
    } else {
        QTRY_COMPARE(dialog->frameGeometry(), expected);
    }
    // The controls follow the restored size.
    QTRY_COMPARE(dialog->GetLayoutReference(), dialog->rect());
    // List and Exit button both follow the right edge, so their right sides still meet at the
    // restored width.
    QCOMPARE(dialog->GetBookList()->geometry().right(), dialog->GetControl(CFolionexDlg::IDC_EXIT)->geometry().right());
}

void FolionexDlgTest::userResize_savesThePlacement()
{
    const auto dialog = OpenShown({});
    QVERIFY(dialog);
    // Opening and showing the window must not store a placement by itself; only what the user does
    // to it counts.
    QVERIFY(!StoredPlacement().has_value());
    // Set on the native window rather than the widget, the way a change from the window system
    // arrives.
    dialog->windowHandle()->setGeometry(150, 120, 820, 520);
    QTRY_VERIFY(StoredPlacement().has_value());
    QTRY_COMPARE(FrameOf(*StoredPlacement()), dialog->frameGeometry());
    QCOMPARE(dialog->size(), QSize(820, 520));
    QCOMPARE(StoredPlacement()->showCmd, ShowCommand::kShowNormal);
}

void FolionexDlgTest::endingOrHidingAtOnce_keepsTheStoredPlacement_data()
{
    QTest::addColumn<QString>("command");
    for (const char* command : {"Enter", "Hide", "close box"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

// A user quicker than the first layout pass still finds the window where it was.
void FolionexDlgTest::endingOrHidingAtOnce_keepsTheStoredPlacement()
{
    QFETCH(QString, command);
    WindowPlacement wp;
    // 700 x 510 at 120, 90, unlike the place a window gets by default, so that storing the wrong
    // one would show.
    wp.normalPosition = {120, 90, 820, 600};
    const auto bytes = EncodeWindowPlacement(wp);
    RegistryWriteBinary(CCurrentUserRegistryObject(), kProgramKey, kFrameSet.name, bytes.data(), bytes.size());

    const auto dialog = Open();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The test is about the moment before the first layout; if that were already done, the rest
    // would prove nothing.
    QVERIFY(!dialog->IsFirstLayoutDone());
    if (command == QLatin1String("Enter"))
        QTest::keyClick(dialog->GetVolumeBox(), Qt::Key_Return);
    else if (command == QLatin1String("Hide"))
        dialog->OnHide();
    else
        dialog->close();
    QVERIFY(StoredPlacement().has_value());
    // The window has not been moved to its stored place yet, so saving where it stands now would
    // lose it. What is stored must still be the old placement.
    QCOMPARE(FrameOf(*StoredPlacement()), QRect(120, 90, 700, 510));
}

void FolionexDlgTest::makerLogo_opensTheVendorsPageOnly_data()
{
    QTest::addColumn<QByteArray>("site"); // null: nothing stored
    QTest::addColumn<QString>("opened"); // empty: nothing opened
    QTest::newRow("default") << QByteArray() << QStringLiteral("https://www.quorvane.example/Folionex/Folionex.html#BOOKS");
    // Stored but empty has to behave like not stored at all. The null and the empty QByteArray
    // differ only in isNull, which decides below whether anything is written.
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("https://www.quorvane.example/Folionex/Folionex.html#BOOKS");
    QTest::newRow("mirror") << QByteArray("http://mirror.test:8080/") << QStringLiteral("http://mirror.test:8080/Folionex/Folionex.html#BOOKS");
    // The page's path is added behind the stored site. The question mark here, and the two slashes
    // in the next row, would make that path a query or a comment, so it is the scheme that has to
    // rule these values out.
    QTest::newRow("local file") << QByteArray("file:///etc/passwd?") << QString();
    QTest::newRow("script") << QByteArray("javascript:alert(1)//") << QString();
}

void FolionexDlgTest::makerLogo_opensTheVendorsPageOnly()
{
    QFETCH(QByteArray, site);
    QFETCH(QString, opened);
    if (!site.isNull())
        RegistryWriteString(CCurrentUserRegistryObject(), kProgramKey, "VendorSite", site.toStdString());
    UrlCatcher catcher;
    // The schemes that must not be opened are caught as well, so that a wrong opening is recorded
    // in the list and does not reach the desktop.
    const QString schemes[] = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("javascript")};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");

    const auto dialog = Open();
    QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_MAKER_LOGO), Qt::LeftButton);
    // Taken off before the comparison: a failing check returns at once, and the handlers would
    // still point to the catcher, which lives only as long as this function.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(catcher.m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
}

void FolionexDlgTest::background_offersAboutInItsMenu()
{
    const auto dialog = OpenShown({});
    QVERIFY(dialog);
    QStringList entries;
    // Armed before the click is sent, because sendEvent does not return until the menu has closed.
    WhenMenuOpens(dialog.get(), [&entries](QWidget* popup) {
        for (const QAction* action : popup->actions())
            entries << action->text();
    });
    // Near the lower edge, on the window's own ground and not on a control with a menu of its own.
    const QPoint spot(300, dialog->height() - 10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, spot, dialog->mapToGlobal(spot));
    QApplication::sendEvent(dialog.get(), &click);
    QCOMPARE(entries, QStringList{QStringLiteral("&About Folionex...")});
}

void FolionexDlgTest::optionsButton_togglesTheChosenOption()
{
    const auto dialog = OpenShown({});
    QVERIFY(dialog);
    // T, for "Start Folionex in the System &Tray".
    WhenMenuOpens(dialog.get(), [](QWidget* popup) { QTest::keyClick(popup, Qt::Key_T); });
    QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_OPTIONS), Qt::LeftButton);
    // The option is off in a fresh configuration, so one choice stores 1.
    QTRY_COMPARE(StoredNumber(std::string(kProgramKey), "SysTray"), 1);
}

void FolionexDlgTest::logonStart_goesStraightToTheTray_data()
{
    QTest::addColumn<bool>("startedAtLogon");
    QTest::newRow("started at logon") << true;
    QTest::newRow("started by the user") << false;
}

// With "Start in the System Tray" ticked, a logon start is never seen; without a tray host
// the window waits minimised.
void FolionexDlgTest::logonStart_goesStraightToTheTray()
{
    QFETCH(bool, startedAtLogon);
    const CCurrentUserRegistryObject reg;
    // Both settings are on in both rows, so the difference in the result comes from
    // m_bStartedAtLogon alone. It is set after construction and before show, which is when it is
    // looked at.
    RegistryWriteDword(reg, kProgramKey, "AutoStart", 1);
    RegistryWriteDword(reg, kProgramKey, "SysTray", 1);
    const auto dialog = Open();
    dialog->m_bStartedAtLogon = startedAtLogon;
    dialog->show();
    // Qt counts a minimised window as visible, so this holds in both rows, and only isMinimized
    // tells them apart.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->isMinimized(), startedAtLogon);
    // Being minimised by the program at the start is not a change by the user and must not be
    // stored as the window's placement.
    QVERIFY(!StoredPlacement().has_value());
}

// Makes the QApplication and runs the slots. The moc file has to be included after it because the
// classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(FolionexDlgTest)
#include "FolionexDlgTest.moc"
