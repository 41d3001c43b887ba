#pragma once
// The rows of the book list: the texts of each column, the row's image and the book
// record the row stands for, kept in the order the list shows them.

#include <QAbstractTableModel>
#include <QList>
#include <QPixmap>
#include <QString>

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

    // Appends a row and returns its index.
    int AddRow(const QString& text, int image, CBookRecord* record);
    void SetText(int row, int column, const QString& text);
    QString Text(int row, int column) const;
    CBookRecord* Record(int row) const;
    void Clear();

    // Reorders the rows so that every row goes before those it is less than; selection
    // and current row follow their rows.
    void SortRows(const std::function<bool(const CBookRecord&, const CBookRecord&)>& less);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool IsProgressColumn(int column) const;

    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    struct Row {
        QList<QString> texts;
        int image = 0;
        CBookRecord* record = nullptr;
    };

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    QList<QPixmap> m_images;
    int m_nProgressColumn = 0;
};
