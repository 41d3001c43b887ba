// What a screen reader hears: the accessible names of the library's controls, the book
// list's headers and cells, and the reader's picture buttons, read through QAccessible.

#include "controls/TBButton.h"
#include "catalog/BookList.h"
#include "library/FolionexDlg.h"
#include "library/ListCtrlEx.h"
#include "resources/Pictures.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Turns a missing interface into a visible text instead of a null dereference, so a control that
// Qt cannot describe fails the comparison with "<no interface>" shown as the actual value.
QString NameOf(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void libraryControl_isNamed_data();
    void libraryControl_isNamed();
    void volumeBox_isLabelledByItsCaption();
    void libraryTab_followsTheLayout();
    void bookList_readsHeadersAndCellsWithThePercentage_data();
    void bookList_readsHeadersAndCellsWithThePercentage();
    void pictureButton_readsItsTooltip();

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    fs::path m_books;
};

// Qt Test runs this before each test function and before each data row, so a case starts with its
// own configuration folder and a shelf holding one book. The environment variable is set here
// because the tests create their dialogs afterwards.
void AccessibleNamesTest::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_temp->path() + QStringLiteral("/config")).toUtf8());
    m_books = fs::path(m_temp->path().toStdString()) / "Books";
    fs::create_directories(m_books / "Shelf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a dialog can look for it.
    std::ofstream(m_books / "Shelf" / "Jane Doe - Some Book.htm") << "<html></html>";
}

void AccessibleNamesTest::cleanup()
{
    m_temp.reset();
}

void AccessibleNamesTest::libraryControl_isNamed_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("Open Book") << int(CFolionexDlg::IDC_OPEN_BOOK) << QStringLiteral("Open Book");
    QTest::newRow("Reset Book") << int(CFolionexDlg::IDC_RESET_BOOK) << QStringLiteral("Reset Book");
    QTest::newRow("Options") << int(CFolionexDlg::IDC_OPTIONS) << QStringLiteral("Options");
    QTest::newRow("Hide") << int(CFolionexDlg::IDC_HIDE) << QStringLiteral("Hide");
    QTest::newRow("Exit") << int(CFolionexDlg::IDC_EXIT) << QStringLiteral("Exit");
    QTest::newRow("product logo") << int(CFolionexDlg::IDC_PRODUCT_LOGO) << QStringLiteral("Folionex");
    QTest::newRow("maker logo") << int(CFolionexDlg::IDC_MAKER_LOGO) << QStringLiteral("Quorvane");
    QTest::newRow("filter box") << int(CFolionexDlg::IDC_FILTER) << QStringLiteral("Find a book by title or author");
}

void AccessibleNamesTest::libraryControl_isNamed()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    // The path string ends in "Books" without a separator, so the slash is added by hand to pass a
    // folder path.
    CFolionexDlg dialog(m_books.string() + "/");
    QCOMPARE(NameOf(dialog.GetControl(id)), name);
}

void AccessibleNamesTest::volumeBox_isLabelledByItsCaption()
{
    // A combo box is named by its current entry; its label comes as a relation.
    CFolionexDlg dialog(m_books.string() + "/");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dialog.GetControl(CFolionexDlg::IDC_VOLUME));
    QVERIFY(box);
    QStringList labels;
    // Each relation is a pair of an interface and its relation flags. Asking for Label keeps out
    // other kinds of relation, and comparing the whole list below also fails on a second label.
    for (const auto& [label, relation] : box->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    QCOMPARE(labels, QStringList{QStringLiteral("Volume Selection:")});
}

// Walks Qt's focus chain from the volume box and checks each leg separately: from the volume box
// to the product logo, from there to Open Book, and so on to the maker logo.
void AccessibleNamesTest::libraryTab_followsTheLayout()
{
    CFolionexDlg dialog(m_books.string() + "/");
    const int expected[] = {CFolionexDlg::IDC_VOLUME, CFolionexDlg::IDC_PRODUCT_LOGO, CFolionexDlg::IDC_OPEN_BOOK,
                            CFolionexDlg::IDC_RESET_BOOK, CFolionexDlg::IDC_OPTIONS, CFolionexDlg::IDC_HIDE,
                            CFolionexDlg::IDC_EXIT, CFolionexDlg::IDC_BOOK_LIST, CFolionexDlg::IDC_FILTER,
                            CFolionexDlg::IDC_MAKER_LOGO};
    QWidget* widget = dialog.GetControl(expected[0]);
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        QWidget* next = widget->nextInFocusChain();
        // Widgets that take no focus, such as containers, are passed over. The walk stops at the
        // expected control, at another focusable widget, which then fails the check, or back at
        // the start of the leg, since the chain is a ring and would otherwise never end.
        while (next != dialog.GetControl(expected[i]) && next->focusPolicy() == Qt::NoFocus && next != widget)
            next = next->nextInFocusChain();
        // Names the control the leg started from by its numeric id, because the loop checks many
        // legs with one line.
        QVERIFY2(next == dialog.GetControl(expected[i]), qPrintable(QStringLiteral("after control %1").arg(expected[i - 1])));
        widget = next;
    }
}

void AccessibleNamesTest::bookList_readsHeadersAndCellsWithThePercentage_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("cell");
    QTest::newRow("title") << int(kTitleColumn) << QStringLiteral("Book Title") << QStringLiteral("Some Book");
    QTest::newRow("author") << int(kAuthorColumn) << QStringLiteral("Author") << QStringLiteral("Jane Doe");
    QTest::newRow("status") << int(kStatusColumn) << QStringLiteral("Reading?") << QStringLiteral("Yes");
    QTest::newRow("percent") << int(kPercentColumn) << QStringLiteral("%") << QStringLiteral("45%");
    QTest::newRow("bar") << int(kProgressColumn) << QStringLiteral("Progress") << QStringLiteral("45%");
}

void AccessibleNamesTest::bookList_readsHeadersAndCellsWithThePercentage()
{
    QFETCH(int, column);
    QFETCH(QString, header);
    QFETCH(QString, cell);
    CListCtrlEx list;
    // The bar is drawn in a column that gets an empty caption below, yet its header is expected to
    // read "Progress". The name therefore cannot come from the caption.
    list.SetProgressColumn(kProgressColumn);
    list.InsertColumn(kTitleColumn, QStringLiteral("Book Title"), 100, Qt::AlignLeft);
    list.InsertColumn(kAuthorColumn, QStringLiteral("Author"), 100, Qt::AlignLeft);
    list.InsertColumn(kStatusColumn, QStringLiteral("Reading?"), 50, Qt::AlignHCenter);
    list.InsertColumn(kPercentColumn, QStringLiteral("%"), 50, Qt::AlignHCenter);
    list.InsertColumn(kProgressColumn, QString(), 50, Qt::AlignHCenter);
    // Four texts are given for five columns, so the bar's cell receives none of its own. Its
    // expected "45%" is the percentage passed for the fourth text.
    const int row = list.AddItem({QStringLiteral("Some Book"), QStringLiteral("Jane Doe"), QStringLiteral("Yes"),
                                  QStringLiteral("45%")},
                                 0, nullptr);
    list.resize(400, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
    QVERIFY(iface && iface->tableInterface());
    // Relies on the header cells coming first among the table's children, so that child 0 is the
    // first header. The role check catches a shift in that numbering before the names are
    // compared.
    QAccessibleInterface* headerCell = iface->child(column);
    QVERIFY(headerCell);
    QCOMPARE(headerCell->role(), QAccessible::ColumnHeader);
    QCOMPARE(headerCell->text(QAccessible::Name), header);
    // Rows are counted here without the header, so the row number returned by AddItem is used
    // unchanged.
    QAccessibleInterface* rowCell = iface->tableInterface()->cellAt(row, column);
    QVERIFY(rowCell);
    QCOMPARE(rowCell->text(QAccessible::Name), cell);
}

// Qt names a button by its caption when no accessible name is set. Giving this one a caption that
// differs from the tooltip makes the test fail if the name falls back to it.
void AccessibleNamesTest::pictureButton_readsItsTooltip()
{
    const QString tip = QStringLiteral("Bookmark and Exit to the Library");
    CTBButton button(1, Pictures::kMarkExit, Pictures::kMarkExitHot, 0, tip);
    // The caption is never drawn; the name is the tooltip's text.
    button.m_button.setText(QStringLiteral("Mark && Exit"));
    QCOMPARE(NameOf(&button.m_button), tip);
    QCOMPARE(QAccessible::queryAccessibleInterface(&button.m_button)->role(), QAccessible::Button);
}

QTEST_MAIN(AccessibleNamesTest)
#include "AccessibleNamesTest.moc"
