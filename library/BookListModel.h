#pragma once
// The rows of the book list: the texts of each column, the row's image and the book
// record the row stands for, kept in the order the list shows them. A filter narrows the
// rows shown to the books whose title or author contains a text; the others are kept, and
// come back when the filter changes. Row numbers are those of the rows shown.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CBookRecord;

class BookListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void InsertColumn(int column, const QString& title, Qt::Alignment alignment);
    void SetImages(QList<QPixmap> images) { m_images = std::move(images); }
    // The column that draws a bar: a screen reader hears its header as "Progress" and its
    // cells as the percentage in the column before it.
    void SetProgressColumn(int column) { m_nProgressColumn = column; }

    // Appends a row with the texts of its first columns (title and author first). Returns
    // the row, or -1 when the filter hides it.
    int AddRow(const QStringList& texts, int image, CBookRecord* record);
    QString Text(int row, int column) const;
    CBookRecord* Record(int row) const;
    // Empties the list; the filter stays.
    void Clear();

    // Reorders the rows so that every row goes before those it is less than; selection
    // and current row follow their rows.
    void SortRows(const std::function<bool(const CBookRecord&, const CBookRecord&)>& less);

    // Shows only the rows whose title or author contains text, ignoring case and accents;
    // all of them for an empty text. The selection stays on a row still shown.
    void SetFilter(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    struct Row {
        QList<QString> texts;
        QByteArray filterText; // title and author as the filter compares them, made once
        CBookRecord* record = nullptr;
        int image = 0;
        bool shown = true;
    };

    bool IsProgressColumn(int column) const;
    bool Matches(const Row& row) const;
    const Row& ShownRow(int row) const { return m_rows[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(row)])]; }
    // Rebuilds the rows shown from each row's flag, and moves the persistent indexes from the
    // rows they were on (given by their place in m_rows) to where those rows show now.
    void ShowFlaggedRows(const std::vector<int>& rowsOfPersistent);
    // The place in m_rows of each persistent index's row.
    std::vector<int> RowsOfPersistentIndexes() const;

    std::vector<Column> m_columns;
    std::vector<Row> m_rows; // every row, in the list's order
    std::vector<int> m_shown; // the places in m_rows of the rows shown, in order
    QByteArray m_filter;
    QList<QPixmap> m_images;
    int m_nProgressColumn = 0;
};
