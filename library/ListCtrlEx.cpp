/*
 * Lays a Qt tree view over a BookListModel as a flat table with single-row selection. Texts,
 * records and the filter go straight to the model, while the view itself keeps the sort column,
 * the direction and a pending flag. A header click sorts at once; a paint sorts first when the
 * flag is set. The sort settings are read from the registry in the constructor and written back in
 * the destructor, so a new choice stays in memory until the view is destroyed.
 */
#include "library/ListCtrlEx.h"

#include <QHeaderView>

#include "catalog/BookList.h"
#include "library/BookListModel.h"
#include "catalog/BookRecord.h"
#include "library/ProgressBarDelegate.h"
#include "registry/ProgramValues.h"

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTreeView(parent)
    , m_model(new BookListModel(this))
{
    ReadValue(CCurrentUserRegistryObject(), kSortCol, m_nSortColumn);
    ReadValue(CCurrentUserRegistryObject(), kSortAscending, m_bSortAscending);

    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(20, 20));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    // QHeaderView reports a click only for the left button.
    connect(header(), &QHeaderView::sectionClicked, this, &CListCtrlEx::OnHeaderClicked);
}

CListCtrlEx::~CListCtrlEx()
{
    const CCurrentUserRegistryObject registry;
    WriteValue(registry, kSortCol, m_nSortColumn);
    WriteValue(registry, kSortAscending, m_bSortAscending);
}

void CListCtrlEx::InsertColumn(int column, const QString& title, int width, Qt::Alignment alignment)
{
    // The model gets the column first: setColumnWidth has no effect on a header section that does
    // not exist yet.
    m_model->InsertColumn(column, title, alignment);
    setColumnWidth(column, width);
}

void CListCtrlEx::SetProgressColumn(int column)
{
    // Replacing a column delegate does not delete the old one, which would stay a child of the
    // view until the view goes. It is detached before the delete so that the view holds no pointer
    // to it.
    if (QAbstractItemDelegate* old = itemDelegateForColumn(m_nProgressColumn)) {
        setItemDelegateForColumn(m_nProgressColumn, nullptr);
        delete old;
    }
    m_nProgressColumn = column;
    m_model->SetProgressColumn(column);
    if (column > 0) // the bar's value comes from the column before it
        setItemDelegateForColumn(column, new ProgressBarDelegate(this));
}

void CListCtrlEx::SetImageList(const QList<QPixmap>& images)
{
    m_model->SetImages(images);
}

int CListCtrlEx::AddItem(const QStringList& texts, int image, CBookRecord* record)
{
    return m_model->AddRow(texts, image, record);
}

QString CListCtrlEx::GetItemText(int row, int column) const
{
    return m_model->Text(row, column);
}

CBookRecord* CListCtrlEx::GetItemData(int row) const
{
    return m_model->Record(row);
}

int CListCtrlEx::GetItemCount() const
{
    return m_model->rowCount();
}

void CListCtrlEx::DeleteAllItems()
{
    m_model->Clear();
}

void CListCtrlEx::SetFilter(const QString& text)
{
    m_model->SetFilter(text);
}

int CListCtrlEx::GetSelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int CListCtrlEx::GetSelectedColumn() const
{
    // Qt keeps the current cell apart from the selection, so this can give a column while
    // GetSelectedRow gives -1.
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void CListCtrlEx::SortItems()
{
    // Any sort meets a pending request, so a paint after a header click does not sort a second
    // time.
    m_bSortPending = false;
    const int column = m_nSortColumn;
    const bool ascending = m_bSortAscending != 0;
    m_model->SortRows([column, ascending](const CBookRecord& a, const CBookRecord& b) {
        return CompareBooks(a, b, column, ascending) < 0;
    });
}

void CListCtrlEx::paintEvent(QPaintEvent* event)
{
    // However many rows were added since the last paint, they cost one sort here. It runs before
    // the base class draws, or this paint would show them unsorted.
    if (m_bSortPending)
        SortItems();
    QTreeView::paintEvent(event);
}

void CListCtrlEx::OnHeaderClicked(int column)
{
    // The flip does not look at which column was clicked: from column 0 ascending, a click on
    // column 2 gives column 2 descending.
    m_bSortAscending = m_bSortAscending ? 0 : 1;
    m_nSortColumn = column;
    SortItems();
}
