#include "library/BookListModel.h"

#include <algorithm>
#include <numeric>

#include <QDateTime>

#include "catalog/BookRecord.h"

void BookListModel::InsertColumn(int column, const QString& title, Qt::Alignment alignment)
{
    column = std::clamp(column, 0, static_cast<int>(m_columns.size()));
    beginInsertColumns({}, column, column);
    m_columns.insert(m_columns.begin() + column, Column{title, alignment});
    for (Row& row : m_rows)
        row.texts.insert(std::min<qsizetype>(column, row.texts.size()), QString());
    endInsertColumns();
}

bool BookListModel::IsProgressColumn(int column) const
{
    return m_nProgressColumn > 0 && column == m_nProgressColumn && column < columnCount();
}

int BookListModel::AddRow(const QString& text, int image, CBookRecord* record)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    Row added{QList<QString>(static_cast<qsizetype>(m_columns.size())), image, record};
    if (!added.texts.isEmpty())
        added.texts[0] = text;
    m_rows.push_back(std::move(added));
    endInsertRows();
    return row;
}

void BookListModel::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    m_rows[row].texts[column] = text;
    const QModelIndex cell = index(row, column);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

QString BookListModel::Text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return m_rows[row].texts[column];
}

CBookRecord* BookListModel::Record(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[row].record : nullptr;
}

void BookListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void BookListModel::SortRows(const std::function<bool(const CBookRecord&, const CBookRecord&)>& less)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return less(*m_rows[a].record, *m_rows[b].record); });

    std::vector<int> newRowOf(m_rows.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int oldRow : order) {
        newRowOf[oldRow] = static_cast<int>(sorted.size());
        sorted.push_back(std::move(m_rows[oldRow]));
    }
    m_rows = std::move(sorted);

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[old.row()], old.column()));
    changePersistentIndexList(before, after);

    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int BookListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int BookListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant BookListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row& row = m_rows[index.row()];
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
