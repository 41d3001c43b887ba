/*
 * Tests how CListCtrlEx sorts its rows and draws its progress bars, on a real shown window with
 * five sample books. Before a test, init() makes a fresh settings home and an empty list with its
 * columns; the test then adds books where it needs them, shows the list and clicks its header. The
 * list reads its sort settings when built, writes them when destroyed and holds raw pointers to
 * records the fixture owns, so the order of creation and teardown matters. Sorting after rows are
 * added waits for a paint, so tests that depend on row numbers first wait for the sorted order.
 */
#include "library/ListCtrlEx.h"
#include "tests/support/ScopedConfigHome.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "registry/Registry.h"

namespace {

// One sample row. The reading flag alone does not tell the status: 0 means unread at 0 percent
// (Emma) but finished at 100 percent (frankenstein).
struct Book {
    const char* fileName;
    std::int32_t reading;
    std::int32_t percent;
};

// Titles A..E with authors whose surnames run in another order, and every reading state.
const Book kBooks[] = {
    {"Jane Austen - Emma.htm", 0, 0},
    {"Arthur Conan Doyle - The Sign of Four.htm", 1, 30},
    {"mary shelley - frankenstein.htm", 0, 100},
    {"Herman Melville - Moby Dick.htm", 1, 70},
    {"Bram Stoker - Dracula.htm", 1, 10},
};

QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

class ListCtrlExTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstRun_sortsByTitleZToA();
    void headerClick_sortsAscendingThenReverses_data();
    void headerClick_sortsAscendingThenReverses();
    void rightClick_changesNothing();
    void sortSettings_writtenAtDestructionAndReadAtConstruction();
    void sort_keepsTheSelectedRecordSelected();
    void addedRows_areSortedByTheNextPaint();
    void progressBar_fillsAsFarAsThePercentage_data();
    void progressBar_fillsAsFarAsThePercentage();

private:
    void MakeList();
    void AddBooks();
    void ClickHeader(int column, Qt::MouseButton button = Qt::LeftButton);
    QStringList Titles() const;
    int RowOf(const char* title) const;

    std::unique_ptr<ScopedConfigHome> m_home;
    // Owns the records behind the rows. They must outlive the list, which has raw pointers to
    // them; standing before m_list, they are also destroyed after it.
    std::vector<std::unique_ptr<CBookRecord>> m_records;
    std::unique_ptr<CListCtrlEx> m_list;
};

void ListCtrlExTest::init()
{
    // The home comes first because the list reads its stored sort settings while it is
    // constructed.
    m_home = std::make_unique<ScopedConfigHome>();
    MakeList();
}

void ListCtrlExTest::cleanup()
{
    // The list goes first: its destructor writes the sort settings, which must land in this test's
    // home, and its rows still point at the records.
    m_list.reset();
    m_records.clear();
    m_home.reset();
}

void ListCtrlExTest::MakeList()
{
    m_list = std::make_unique<CListCtrlEx>();
    m_list->SetProgressColumn(kProgressColumn);
    // Inserting at columnCount() appends, so the titles must stand in the order of the column
    // constants the tests use as indexes.
    for (const QString& title : {QStringLiteral("Book Title"), QStringLiteral("Author"), QStringLiteral("Reading?"),
                                 QStringLiteral("%"), QString()})
        m_list->InsertColumn(m_list->model()->columnCount(), title, 90, Qt::AlignLeft);
    m_list->resize(520, 240);
}

void ListCtrlExTest::AddBooks()
{
    // Marks a sort as due without doing it. The rows keep the order they were added in until the
    // list paints.
    m_list->SetSortPending();
    for (const Book& book : kBooks) {
        auto record = std::make_unique<CBookRecord>("Vol", book.fileName);
        record->SetState({{book.reading, book.percent}});
        // Four texts for five columns: the progress column gets none. The raw pointer stays valid
        // after the move below, because neither moving a unique_ptr nor growing the vector moves
        // the record itself.
        m_list->AddItem({QString::fromStdString(record->GetTitle()), QString::fromStdString(record->GetAuthor()),
                         QString::fromStdString(record->GetStatusText()), QString::fromStdString(ListPercentText(*record))},
                        book.reading, record.get());
        m_records.push_back(std::move(record));
    }
}

void ListCtrlExTest::ClickHeader(int column, Qt::MouseButton button)
{
    QHeaderView* header = m_list->header();
    // The middle of the section, clear of the edges where a press would drag the column's width. A
    // section that starts at 180 and is 90 wide is clicked at x = 225.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), button, {}, at);
}

QStringList ListCtrlExTest::Titles() const
{
    QStringList titles;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        titles << m_list->GetItemText(row, kTitleColumn);
    return titles;
}

int ListCtrlExTest::RowOf(const char* title) const
{
    // Gives -1 for a title that is not in the list. A row number holds until the next sort, so
    // look it up again after one.
    return static_cast<int>(Titles().indexOf(QLatin1String(title)));
}

void ListCtrlExTest::firstRun_sortsByTitleZToA()
{
    AddBooks();
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    // With nothing stored, the list falls back to title descending. Case counts: lower-case f
    // ranks above T, so frankenstein leads.
    QTRY_COMPARE(Titles(), Strings({"frankenstein", "The Sign of Four", "Moby Dick", "Emma", "Dracula"}));
    QCOMPARE(m_list->GetSortColumn(), 0);
    QCOMPARE(m_list->IsSortAscending(), false);
}

void ListCtrlExTest::headerClick_sortsAscendingThenReverses_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::newRow("title, upper case first") << int(kTitleColumn)
                                             << Strings({"Dracula", "Emma", "Moby Dick", "The Sign of Four", "frankenstein"});
    // Austen, Doyle, Melville, Stoker, shelley: the lower-case name comes last, though it would
    // precede Stoker if case were ignored.
    QTest::newRow("author by surname") << int(kAuthorColumn)
                                       << Strings({"Emma", "The Sign of Four", "Moby Dick", "Dracula", "frankenstein"});
    // Unread, then reading at 10, 30 and 70 percent, then finished. Sorting by the reading flag
    // alone would put Emma and frankenstein side by side.
    QTest::newRow("status, then percentage") << int(kStatusColumn)
                                             << Strings({"Emma", "Dracula", "The Sign of Four", "Moby Dick", "frankenstein"});
    QTest::newRow("percentage") << int(kPercentColumn)
                                << Strings({"Emma", "Dracula", "The Sign of Four", "Moby Dick", "frankenstein"});
    QTest::newRow("progress bar") << int(kProgressColumn)
                                  << Strings({"Emma", "Dracula", "The Sign of Four", "Moby Dick", "frankenstein"});
}

void ListCtrlExTest::headerClick_sortsAscendingThenReverses()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    AddBooks();
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));

    // For the title column this click flips the default descending order; for another column it
    // starts a new ascending sort. The comparison does not retry, so the rows must be in order
    // when the click returns.
    ClickHeader(column);
    QCOMPARE(Titles(), ascending);
    QCOMPARE(m_list->GetSortColumn(), column);
    QCOMPARE(m_list->IsSortAscending(), true);

    ClickHeader(column);
    // A plain reversal is the right expectation because no two sample books tie in any of the
    // columns.
    std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(Titles(), ascending);
}

void ListCtrlExTest::rightClick_changesNothing()
{
    AddBooks();
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    // The pending sort has to finish before the snapshot, or its reordering could be mistaken for
    // an effect of the click.
    QTRY_COMPARE(Titles().first(), QStringLiteral("frankenstein"));
    const QStringList before = Titles();

    ClickHeader(kAuthorColumn, Qt::RightButton);
    QCOMPARE(Titles(), before);
    QCOMPARE(m_list->GetSortColumn(), 0);
    QCOMPARE(m_list->IsSortAscending(), false);
}

void ListCtrlExTest::sortSettings_writtenAtDestructionAndReadAtConstruction()
{
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    ClickHeader(kStatusColumn);
    m_list.reset();

    // Starting from -1, which is also the default for a missing value, keeps an unwritten setting
    // from passing as column 0 or descending.
    std::int32_t column = -1;
    std::int32_t ascending = -1;
    RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "SortCol", column, -1);
    RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "SortAscending", ascending, -1);
    QCOMPARE(column, int(kStatusColumn));
    QCOMPARE(ascending, 1);

    // A second list in the same home must pick up what the first one stored.
    MakeList();
    QCOMPARE(m_list->GetSortColumn(), int(kStatusColumn));
    QCOMPARE(m_list->IsSortAscending(), true);
}

void ListCtrlExTest::sort_keepsTheSelectedRecordSelected()
{
    AddBooks();
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    QTRY_COMPARE(Titles().first(), QStringLiteral("frankenstein"));
    m_list->setCurrentIndex(m_list->model()->index(RowOf("Moby Dick"), kTitleColumn));
    // The record's address identifies the book whatever row it is in, so it can be compared across
    // the sort.
    const CBookRecord* chosen = m_list->GetItemData(m_list->GetSelectedRow());

    ClickHeader(kAuthorColumn);
    QCOMPARE(m_list->GetItemData(m_list->GetSelectedRow()), chosen);
    QCOMPARE(m_list->GetSelectedRow(), RowOf("Moby Dick"));
}

void ListCtrlExTest::addedRows_areSortedByTheNextPaint()
{
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    ClickHeader(kTitleColumn); // ascending from here on

    AddBooks();
    QCOMPARE(Titles().first(), QStringLiteral("Emma")); // in the order they were added
    QTRY_COMPARE(Titles().first(), QStringLiteral("Dracula"));
    QCOMPARE(Titles().last(), QStringLiteral("frankenstein"));
}

void ListCtrlExTest::progressBar_fillsAsFarAsThePercentage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("filled");
    QTest::newRow("reading at 30 %") << QStringLiteral("The Sign of Four") << 0.3;
    QTest::newRow("reading at 70 %") << QStringLiteral("Moby Dick") << 0.7;
    QTest::newRow("finished") << QStringLiteral("frankenstein") << 1.0;
    QTest::newRow("unread") << QStringLiteral("Emma") << 0.0;
}

void ListCtrlExTest::progressBar_fillsAsFarAsThePercentage()
{
    QFETCH(QString, title);
    QFETCH(double, filled);
    QPalette palette = m_list->palette();
    // A strong green as the highlight colour lets the filled part of the bar be told from the rest
    // of the cell by colour alone.
    palette.setColor(QPalette::Highlight, QColor(0, 200, 0));
    m_list->setPalette(palette);
    AddBooks();
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    // The row looked up below is right for the image only once the pending sort is done.
    QTRY_COMPARE(Titles().first(), QStringLiteral("frankenstein"));

    const int row = static_cast<int>(Titles().indexOf(title));
    const QRect cell = m_list->visualRect(m_list->model()->index(row, kProgressColumn));
    // visualRect() is in viewport coordinates, so the viewport is grabbed and not the whole list
    // with its header.
    const QImage image = m_list->viewport()->grab().toImage();
    int green = 0;
    for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor pixel = image.pixelColor(x, cell.center().y());
        // Adds 1 for a pixel on the cell's middle line whose green exceeds both red and blue by
        // more than 60; white, grey and black do not count.
        green += pixel.green() > pixel.red() + 60 && pixel.green() > pixel.blue() + 60;
    }
    // In a cell 90 pixels wide, 63 green pixels give 0.7. The tolerance of 0.1 leaves 9 pixels
    // there for borders and rounding.
    const double fraction = double(green) / cell.width();
    QVERIFY2(qAbs(fraction - filled) < 0.1, qPrintable(QStringLiteral("filled %1").arg(fraction)));
}

QTEST_MAIN(ListCtrlExTest)
#include "ListCtrlExTest.moc"
