// The library window's filter box: which books it keeps, the keys that reach and clear it, and
// the list's commands on the rows it leaves.

#include "library/FolionexDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "library/FilterBoxStyle.h"
#include "library/FilterText.h"
#include "library/ListCtrlEx.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// Accents in a title and in an author, a sharp s, and plain ASCII names.
const char* const kBooks[] = {
    "Émile Zola - Germinal.htm",
    "Anna Weiß - Große Straße.htm",
    "Ödön von Horváth - Jugend ohne Gott.htm",
    "Jane Austen - Emma.htm",
    "Arthur Conan Doyle - The Sign of Four.htm",
};

} // namespace

// Qt Test runs init and cleanup around each test function and around each data row, so a row
// starts with five fresh books and no window. The tests drive a real window through key and mouse
// events and read the outcome from its list. FilterText and CFilterBoxStyle are also tested by
// themselves, without a window.
class LibraryFilterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void filterText_spellsLettersPlain_data();
    void filterText_spellsLettersPlain();
    void typing_keepsBooksWhoseTitleOrAuthorHoldsTheText_data();
    void typing_keepsBooksWhoseTitleOrAuthorHoldsTheText();
    void selection_staysOnAShownRowAndLeavesAHiddenOne();
    void escape_clearsTheTextOrEndsTheProgram_data();
    void escape_clearsTheTextOrEndsTheProgram();
    void ctrlF_focusesTheBoxWithItsTextSelected();
    void clearButton_comesWithTheDrawnWindowAndEmptiesTheBox();
    void clearIcon_looksAsTheApplicationStyles();
    void sortResetAndRefill_workOnTheNarrowedList();

private:
    std::unique_ptr<CFolionexDlg> OpenShown();
    static QStringList Titles(const CListCtrlEx* list);
    static void Type(CFolionexDlg& dialog, const QString& text);

    // Held by pointer so that init can make a new directory for each run; destroying it deletes
    // the directory and the books in it.
    std::unique_ptr<QTemporaryDir> m_temp;
    // The folder holding the books, one level below the root that OpenShown hands to the window.
    fs::path m_shelf;
};

// The environment variable must be set before a test makes its window, so that settings looked up
// through it are found under this run's own directory and not the user's.
void LibraryFilterTest::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_temp->path() + QStringLiteral("/config")).toUtf8());
    m_shelf = fs::path(m_temp->path().toStdString()) / "Books" / "Shelf";
    fs::create_directories(m_shelf);
    // The names are UTF-8 bytes, hence u8path. Author and title come from the file name, split at
    // " - ", so a bare page is content enough. Each temporary stream closes its file at the end of
    // the statement.
    for (const char* book : kBooks)
        std::ofstream(m_shelf / fs::u8path(book)) << "<html></html>";
}

// The log of asked messages outlives a test, and the tests compare it with a list of exactly one
// message, so it is emptied here. The window is a local of its test and is already gone when the
// directory is deleted.
void LibraryFilterTest::cleanup()
{
    MessageBox::ClearAsked();
    m_temp.reset();
}

// Gives null when the window is not exposed in time. QVERIFY can't be used here, as it returns
// without a value, so the callers check the pointer themselves. The caller owns the window.
std::unique_ptr<CFolionexDlg> LibraryFilterTest::OpenShown()
{
    auto dialog = std::make_unique<CFolionexDlg>(m_shelf.parent_path().string() + "/");
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    return dialog;
}

// Gives the titles in the order of the shown rows. A test that cares only which books are left
// must sort them first; the sorting test relies on the order.
QStringList LibraryFilterTest::Titles(const CListCtrlEx* list)
{
    QStringList titles;
    for (int row = 0; row < list->GetItemCount(); ++row)
        titles << list->GetItemText(row, kTitleColumn);
    return titles;
}

// Sends the text one character at a time, as a user would type it. It does not empty the box
// first: typing "ile" after "em" leaves "emile". An empty text only moves the focus to the box.
void LibraryFilterTest::Type(CFolionexDlg& dialog, const QString& text)
{
    QLineEdit* box = dialog.GetFilterBox();
    box->setFocus();
    for (const QChar c : text) {
        // The loop goes by UTF-16 units, which suits the letters used here; one outside the basic
        // plane would arrive as two halves.
        if (c.unicode() < 0x80) {
            QTest::keyClick(box, c.toLatin1());
            continue;
        }
        // A letter that no key of QTest's types: as an input method gives it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

void LibraryFilterTest::filterText_spellsLettersPlain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("ASCII") << QStringLiteral("The Sign OF Four") << QByteArray("the sign of four");
    QTest::newRow("acute, grave, circumflex") << QStringLiteral("Émile à Côté") << QByteArray("emile a cote");
    QTest::newRow("umlaut and cedilla") << QStringLiteral("Ödön Façade") << QByteArray("odon facade");
    // The capital sharp s has to become two letters as well, so that STRAẞE and Straße meet in the
    // same "strasse".
    QTest::newRow("sharp s") << QStringLiteral("Große STRAẞE") << QByteArray("grosse strasse");
    // Removing combining marks is not enough for these: Ł, ø, æ, œ and Þ have no base letter to
    // fall back on and need spellings of their own. In Łódź only the ó and the ź decompose.
    QTest::newRow("letters without a decomposition") << QStringLiteral("Æsop Œuvre Søren Łódź Þór")
                                                     << QByteArray("aesop oeuvre soren lodz thor");
    // One character may give several: the ligature becomes "fi", and the single Roman numeral four
    // becomes "iv", in small letters too.
    QTest::newRow("compatibility forms") << QStringLiteral("ﬁnal Ⅳ") << QByteArray("final iv");
    // Letters outside Latin are kept and only lose their case; the result is compared as UTF-8
    // bytes.
    QTest::newRow("other scripts, folded") << QStringLiteral("Анна КАРЕНИНА") << QStringLiteral("анна каренина").toUtf8();
}

void LibraryFilterTest::filterText_spellsLettersPlain()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, plain);
    QCOMPARE(FilterText(text), plain);
}

void LibraryFilterTest::typing_keepsBooksWhoseTitleOrAuthorHoldsTheText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("titles");
    const QString germinal = QStringLiteral("Germinal");
    const QString strasse = QStringLiteral("Große Straße");
    const QString jugend = QStringLiteral("Jugend ohne Gott");
    const QString emma = QStringLiteral("Emma");
    const QString sign = QStringLiteral("The Sign of Four");
    QTest::newRow("nothing typed") << QString() << QStringList{germinal, strasse, jugend, emma, sign};
    QTest::newRow("title, other case") << QStringLiteral("EMMA") << QStringList{emma};
    QTest::newRow("author without its accent") << QStringLiteral("emile") << QStringList{germinal};
    // The typed text has to be spelled plain just as the names are, or this accent would match
    // nothing.
    QTest::newRow("accent typed, none in the name") << QStringLiteral("Gérminal") << QStringList{germinal};
    QTest::newRow("sharp s typed as ss") << QStringLiteral("strasse") << QStringList{strasse};
    QTest::newRow("sharp s typed as it is") << QStringLiteral("weiß") << QStringList{strasse};
    // Germinal is kept for its author, Émile, and Emma for its title.
    QTest::newRow("part of a word, both fields") << QStringLiteral("em") << QStringList{germinal, emma};
    QTest::newRow("inner accents") << QStringLiteral("horvath") << QStringList{jugend};
    // One book has both words, but title and author are searched separately, so a text running
    // from one into the other finds nothing.
    QTest::newRow("across title and author") << QStringLiteral("austen emma") << QStringList{};
    QTest::newRow("nothing holds it") << QStringLiteral("xyz") << QStringList{};
}

void LibraryFilterTest::typing_keepsBooksWhoseTitleOrAuthorHoldsTheText()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, titles);
    const auto dialog = OpenShown();
    QVERIFY(dialog);
    Type(*dialog, typed);
    QStringList shown = Titles(dialog->GetBookList());
    // Both sides are sorted because only the choice of books matters here, not the order of the
    // rows.
    shown.sort();
    titles.sort();
    QCOMPARE(shown, titles);

    // Rubbing the text out again shows every book.
    dialog->GetFilterBox()->clear();
    QCOMPARE(dialog->GetBookList()->GetItemCount(), int(std::size(kBooks)));
}

void LibraryFilterTest::selection_staysOnAShownRowAndLeavesAHiddenOne()
{
    const auto dialog = OpenShown();
    QVERIFY(dialog);
    CListCtrlEx* list = dialog->GetBookList();
    // The row is looked up by title, so the test does not depend on the order in which the list
    // was filled.
    list->setCurrentIndex(list->model()->index(static_cast<int>(Titles(list).indexOf(QStringLiteral("Emma"))), kTitleColumn));
    // FindSelectedRecord gives an index among the records, not a row of the list. Keeping the
    // record's address lets the test recognise the same book after the rows have changed.
    const CBookRecord* emma = dialog->GetRecord(dialog->FindSelectedRecord());
    QVERIFY(emma);

    Type(*dialog, QStringLiteral("em"));
    QCOMPARE(list->GetItemCount(), 2);
    QCOMPARE(dialog->GetRecord(dialog->FindSelectedRecord()), emma);
    QCOMPARE(list->GetItemText(list->GetSelectedRow(), kTitleColumn), QStringLiteral("Emma"));

    // Hidden by the filter, the book is no longer the one Open Book would open.
    Type(*dialog, QStringLiteral("ile"));
    // The box now holds "emile", since Type adds to the "em" already there.
    QCOMPARE(Titles(list), QStringList{QStringLiteral("Germinal")});
    // No selection is reported as -1; the selection must not slide to the row that is left.
    QCOMPARE(dialog->FindSelectedRecord(), -1);
    // The answer is set before the click, so that it is ready when the message box asks.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_OPEN_BOOK), Qt::LeftButton);
    QTRY_COMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Please Choose a Book First...")});
    QVERIFY(dialog->isVisible());
}

void LibraryFilterTest::escape_clearsTheTextOrEndsTheProgram_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ends");
    QTest::newRow("with text: cleared") << QStringLiteral("zola") << false;
    QTest::newRow("empty: the window's Escape") << QString() << true;
}

void LibraryFilterTest::escape_clearsTheTextOrEndsTheProgram()
{
    QFETCH(QString, typed);
    QFETCH(bool, ends);
    const auto dialog = OpenShown();
    QVERIFY(dialog);
    Type(*dialog, typed);
    // The key click is delivered before keyClick returns, so the spy's count can be compared at
    // once, without waiting.
    QSignalSpy finished(dialog.get(), &QDialog::finished);

    QTest::keyClick(dialog->GetFilterBox(), Qt::Key_Escape);
    QCOMPARE(finished.size(), ends ? 1 : 0);
    if (ends) {
        QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
        return;
    }
    QVERIFY(dialog->GetFilterBox()->text().isEmpty());
    QCOMPARE(dialog->GetBookList()->GetItemCount(), int(std::size(kBooks)));
    // A second Escape, in the now empty box, ends the program.
    QTest::keyClick(dialog->GetFilterBox(), Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
}

void LibraryFilterTest::ctrlF_focusesTheBoxWithItsTextSelected()
{
    const auto dialog = OpenShown();
    QVERIFY(dialog);
    dialog->activateWindow();
    // A widget has the keyboard focus only in an active window, so hasFocus below would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    Type(*dialog, QStringLiteral("emma"));
    // Takes the focus off the box, so the shortcut is tried from the list and has to bring the
    // focus back.
    dialog->GetBookList()->setFocus();

    QTest::keyClick(dialog->GetBookList(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(dialog->GetFilterBox()->hasFocus());
    QCOMPARE(dialog->GetFilterBox()->selectedText(), QStringLiteral("emma"));
    // What is typed next replaces the old text.
    QTest::keyClicks(dialog->GetFilterBox(), QStringLiteral("sign"));
    QCOMPARE(Titles(dialog->GetBookList()), QStringList{QStringLiteral("The Sign of Four")});
}

void LibraryFilterTest::clearButton_comesWithTheDrawnWindowAndEmptiesTheBox()
{
    // Made after the window's first drawing, not before it.
    const auto dialog = OpenShown();
    QVERIFY(dialog);
    QLineEdit* box = dialog->GetFilterBox();
    QTRY_VERIFY(box->isClearButtonEnabled());
    // Qt shows the clear button only while the box holds text, so something must be typed before
    // it can be clicked.
    Type(*dialog, QStringLiteral("zola"));
    QCOMPARE(Titles(dialog->GetBookList()), QStringList{QStringLiteral("Germinal")});

    auto* clear = box->findChild<QToolButton*>();
    QVERIFY(clear);
    QTRY_VERIFY(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(box->text().isEmpty());
    QCOMPARE(dialog->GetBookList()->GetItemCount(), int(std::size(kBooks)));
}

void LibraryFilterTest::clearIcon_looksAsTheApplicationStyles()
{
    QLineEdit box;
    CFilterBoxStyle::SetOn(&box);
    // Makes sure the box really has a style of its own; otherwise the comparisons below would set
    // the application's icon against itself.
    QVERIFY(box.style() != QApplication::style());
    const QIcon own = box.style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, &box);
    const QIcon application = QApplication::style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, &box);
    QCOMPARE(own.availableSizes(), application.availableSizes());
    for (int side : {16, 22, 32}) {
        const auto drawn = [side](const QIcon& icon) {
            // One common pixel format, so that the images are compared by their pixels and not by
            // how each icon happened to store them.
            return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        QCOMPARE(drawn(own), drawn(application));
    }
}

void LibraryFilterTest::sortResetAndRefill_workOnTheNarrowedList()
{
    const auto dialog = OpenShown();
    QVERIFY(dialog);
    CListCtrlEx* list = dialog->GetBookList();
    Type(*dialog, QStringLiteral("o")); // all but Emma
    QCOMPARE(list->GetItemCount(), 4);

    // The first click on a column sorts it ascending.
    QHeaderView* header = list->header();
    // The section's position is in the viewport's coordinates, so the click goes to the viewport:
    // 5 pixels inside the title column's left edge, at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kTitleColumn) + 5, header->height() / 2));
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    QCOMPARE(Titles(list), (QStringList{QStringLiteral("Germinal"), QStringLiteral("Große Straße"),
                                        QStringLiteral("Jugend ohne Gott"), QStringLiteral("The Sign of Four")}));

    // Reset Book on a row of the narrowed list resets that row's book, which stays shown.
    CBookRecord* sign = nullptr;
    // Searches the records, which the filter does not narrow, so the index here is not a row
    // number.
    for (int i = 0; i < dialog->GetRecordCount(); ++i) {
        if (dialog->GetRecord(i)->GetTitle() == "The Sign of Four")
            sign = dialog->GetRecord(i);
    }
    QVERIFY(sign);
    sign->SetState({{1, 40}});
    QVERIFY(dialog->StoreBookStates());
    // The test goes on using the sign pointer after this refill, so a refill has to keep the
    // record objects of books that are still there.
    dialog->FillBookList();
    const int row = static_cast<int>(Titles(list).indexOf(QStringLiteral("The Sign of Four")));
    QCOMPARE(list->GetItemText(row, kPercentColumn), QStringLiteral("40%"));
    // The bar reads its value from its own row's percentage.
    QCOMPARE(list->model()->index(row, kProgressColumn).data(Qt::AccessibleTextRole).toString(), QStringLiteral("40%"));
    list->setCurrentIndex(list->model()->index(row, kTitleColumn));
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(dialog->GetControl(CFolionexDlg::IDC_RESET_BOOK), Qt::LeftButton);
    QTRY_COMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Reset Reading stats for The Sign of Four by Arthur Conan Doyle")});
    QCOMPARE(sign->State().progress.percent, 0);
    QCOMPARE(list->GetItemCount(), 4);
    // The row is looked up again, as a reset may move it in the list. A book at 0 percent shows a
    // single space here, not "0%".
    QCOMPARE(list->GetItemText(static_cast<int>(Titles(list).indexOf(QStringLiteral("The Sign of Four"))), kPercentColumn),
             QStringLiteral(" "));

    // A refill, as after a book was read or a file came, keeps to the filter.
    std::ofstream(m_shelf / "Leo Tolstoy - War and Peace.htm") << "<html></html>";
    std::ofstream(m_shelf / "Ada Quill - Sky Blue.htm") << "<html></html>";
    // The refill finds both new files, but only one passes the filter "o": Leo Tolstoy has the
    // letter, while Ada Quill - Sky Blue has none. The four rows become five, out of seven books.
    dialog->FillBookList();
    QVERIFY(Titles(list).contains(QStringLiteral("War and Peace")));
    QVERIFY(!Titles(list).contains(QStringLiteral("Sky Blue")));
    QCOMPARE(list->GetItemCount(), 5);
}

QTEST_MAIN(LibraryFilterTest)
#include "LibraryFilterTest.moc"
