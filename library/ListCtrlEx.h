#pragma once
// The library's book list: a report-style view of book rows that sorts by the clicked
// column header (left click; the direction flips with every click), remembers the column
// and direction across runs, sorts rows added since the last paint before the next paint,
// and draws a progress bar in its progress column.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <cstdint>

class BookListModel;
class CBookRecord;

class CListCtrlEx : public QTreeView {
    Q_OBJECT
public:
    // Reads "SortCol" and "SortAscending" (nothing stored: title, descending).
    explicit CListCtrlEx(QWidget* parent = nullptr);
    // Writes "SortCol" and "SortAscending".
    ~CListCtrlEx() override;

    void InsertColumn(int column, const QString& title, int width, Qt::Alignment alignment);
    // The column that shows a bar; its value comes from the column just before it.
    void SetProgressColumn(int column);
    int GetProgressColumn() const { return m_nProgressColumn; }
    // The row images by image index (the library passes the closed and the open book).
    void SetImageList(const QList<QPixmap>& images);

    // Appends a row showing texts in its first columns and image in column 0; it stands for
    // record, which the caller keeps alive while the row exists. Returns the row, or -1 when
    // the filter hides it.
    int AddItem(const QStringList& texts, int image, CBookRecord* record);
    QString GetItemText(int row, int column) const;
    CBookRecord* GetItemData(int row) const;
    // The rows shown.
    int GetItemCount() const;
    // Empties the list; the filter stays for the rows added next.
    void DeleteAllItems();
    // Shows only the books whose title or author contains text, ignoring case and accents.
    void SetFilter(const QString& text);
    // The selected row, or -1.
    int GetSelectedRow() const;
    // The column of the current cell, or -1.
    int GetSelectedColumn() const;

    // Rows are being added: sort them before the list paints next.
    void SetSortPending() { m_bSortPending = true; }
    void SortItems();
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsSortAscending() const { return m_bSortAscending != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnHeaderClicked(int column);

    BookListModel* m_model;
    int m_nProgressColumn = 0;
    std::int32_t m_nSortColumn = 0;
    std::int32_t m_bSortAscending = 0;
    bool m_bSortPending = true;
};
