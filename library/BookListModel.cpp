/*
 * Serves a filtered, sortable list of books to Qt views. m_rows holds all rows in sorted order,
 * and m_shown holds the places in m_rows of those that pass the filter, in ascending order; a row
 * number seen by a view is an index into m_shown. Sorting and filtering change the rows or their
 * shown flags and then rebuild m_shown through ShowFlaggedRows. Persistent indexes, which carry
 * the selection, are turned into places in m_rows before such a change and back into view rows
 * after it.
 */
#include "library/BookListModel.h"

#include <algorithm>
#include <numeric>

#include <QDateTime>

#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "library/FilterText.h"

void BookListModel::InsertColumn(int column, const QString& title, Qt::Alignment alignment)
{
    // Out-of-range positions move to the nearest end: with three columns, 9 becomes 3 and appends.
    column = std::clamp(column, 0, static_cast<int>(m_columns.size()));
    beginInsertColumns({}, column, column);
    m_columns.insert(m_columns.begin() + column, Column{title, alignment});
    // Hidden rows get the empty text too, so that each row keeps one text per column when the
    // filter shows it later.
    for (Row& row : m_rows)
        row.texts.insert(std::min<qsizetype>(column, row.texts.size()), QString());
    endInsertColumns();
}

bool BookListModel::IsProgressColumn(int column) const
{
    // Column 0 cannot be the progress column, because data() reads the column to its left.
    return m_nProgressColumn > 0 && column == m_nProgressColumn && column < columnCount();
}

// Returns the view row of the new book, or -1 when the filter hides it; the row is kept either
// way. Missing texts stay empty and surplus ones are dropped.
int BookListModel::AddRow(const QStringList& texts, int image, CBookRecord* record)
{
    Row added{QList<QString>(static_cast<qsizetype>(m_columns.size())), {}, record, image, true};
    for (qsizetype column = 0; column < std::min(texts.size(), added.texts.size()); ++column)
        added.texts[column] = texts[column];
    added.filterText = FilterText(texts.value(kTitleColumn) + u'\n' + texts.value(kAuthorColumn));
    added.shown = Matches(added);
    const bool shown = added.shown;
    m_rows.push_back(std::move(added));
    if (!shown)
        return -1;
    // rowCount counts m_shown, which has not grown yet, so this is the row the new one will get.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    // The new place is the highest so far, so m_shown stays in ascending order, as the search in
    // ShowFlaggedRows needs.
    m_shown.push_back(static_cast<int>(m_rows.size() - 1));
    endInsertRows();
    return row;
}

QString BookListModel::Text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return ShownRow(row).texts[column];
}

CBookRecord* BookListModel::Record(int row) const
{
    return row >= 0 && row < rowCount() ? ShownRow(row).record : nullptr;
}

void BookListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_shown.clear();
    endResetModel();
}

// Sorts hidden rows as well, so they are in place when the filter lets them back. Equal books keep
// their order. The comparison dereferences the records, so each row must have one.
void BookListModel::SortRows(const std::function<bool(const CBookRecord&, const CBookRecord&)>& less)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Must be read while m_shown and m_rows still have the old order.
    std::vector<int> persistent = RowsOfPersistentIndexes();

    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return less(*m_rows[static_cast<std::size_t>(a)].record, *m_rows[static_cast<std::size_t>(b)].record); });

    // The inverse of order: if order is {2, 0, 1}, newPlaceOf is {1, 2, 0}, so the row that was at
    // place 0 is now at 1.
    std::vector<int> newPlaceOf(m_rows.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const int oldPlace : order) {
        newPlaceOf[static_cast<std::size_t>(oldPlace)] = static_cast<int>(sorted.size());
        sorted.push_back(std::move(m_rows[static_cast<std::size_t>(oldPlace)]));
    }
    m_rows = std::move(sorted);
    for (int& place : persistent) {
        if (place >= 0)
            place = newPlaceOf[static_cast<std::size_t>(place)];
    }
    ShowFlaggedRows(persistent);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void BookListModel::SetFilter(const QString& text)
{
    const QByteArray filter = FilterText(text);
    if (filter == m_filter)
        return;
    // Text added to the filter only narrows it: a row hidden before stays hidden.
    const bool narrows = filter.contains(m_filter);
    // Set after narrows has compared against the old filter, and before Matches reads the new one.
    m_filter = filter;

    Q_EMIT layoutAboutToBeChanged();
    const std::vector<int> persistent = RowsOfPersistentIndexes();
    // From "war" to "warp" only the shown rows need a test, since a text without "war" cannot
    // contain "warp". From "warp" back to "war", hidden rows may return and all are tested.
    if (narrows) {
        for (const int place : m_shown)
            m_rows[static_cast<std::size_t>(place)].shown = Matches(m_rows[static_cast<std::size_t>(place)]);
    } else {
        for (Row& row : m_rows)
            row.shown = Matches(row);
    }
    ShowFlaggedRows(persistent);
    Q_EMIT layoutChanged();
}

bool BookListModel::Matches(const Row& row) const
{
    return m_filter.isEmpty() || row.filterText.contains(m_filter);
}

// Gives one place in m_rows for each persistent index, in the order of persistentIndexList, with
// -1 for an invalid one. ShowFlaggedRows matches them up by position, so the list must not change
// in between.
std::vector<int> BookListModel::RowsOfPersistentIndexes() const
{
    std::vector<int> places;
    for (const QModelIndex& index : persistentIndexList())
        places.push_back(index.isValid() ? m_shown[static_cast<std::size_t>(index.row())] : -1);
    return places;
}

void BookListModel::ShowFlaggedRows(const std::vector<int>& rowsOfPersistent)
{
    m_shown.clear();
    for (std::size_t place = 0; place < m_rows.size(); ++place) {
        if (m_rows[place].shown)
            m_shown.push_back(static_cast<int>(place));
    }
    // A persistent index on a row now hidden becomes invalid: the selection leaves it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int place = rowsOfPersistent[static_cast<std::size_t>(i)];
        // With m_shown {0, 3, 5}, place 3 is found at view row 1; place 4 lands on 5, which
        // differs, so that row is hidden.
        const auto at = std::lower_bound(m_shown.begin(), m_shown.end(), place);
        const bool shown = place >= 0 && at != m_shown.end() && *at == place;
        after.append(shown ? index(static_cast<int>(at - m_shown.begin()), before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
}

int BookListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none; this is what makes the model a flat
    // table.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int BookListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant BookListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row& row = ShownRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[index.column()];
    case Qt::AccessibleTextRole:
        if (IsProgressColumn(index.column()))
            return row.texts[index.column() - 1];
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[index.column()].alignment | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // A state from another computer says where it comes from.
        if (row.record && row.record->NewerElsewhere()) {
            const SharedPlace& place = *row.record->NewerElsewhere();
            // Both values go into one arg call, so a "%2" inside a computer's name is not taken
            // for a placeholder.
            return QStringLiteral("Last read on %1, %2")
                .arg(QString::fromStdString(ShownName(place.computerName)),
                     QDateTime::fromSecsSinceEpoch(place.changedUtc).toLocalTime().toString(QStringLiteral("ddd d MMM hh:mm")));
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0 && row.image >= 0 && row.image < m_images.size())
            return m_images[row.image];
        return {};
    default:
        return {};
    }
}

QVariant BookListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    if (role == Qt::AccessibleTextRole && IsProgressColumn(section))
        return QStringLiteral("Progress");
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[section].alignment | Qt::AlignVCenter);
    return {};
}
