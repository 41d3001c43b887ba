/*
 * Builds the whole dialog in its constructor: a flat list of places with depths becomes a tree,
 * each item carrying its offset, and activating an item emits that offset and closes the dialog.
 * With no places only a label is made, and Tree() and CurrentEntry() stay null.
 */
#include "reader/ContentsWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kOffsetRole = Qt::UserRole;

} // namespace

CContentsWindow::CContentsWindow(const std::vector<CExplorer1::ContentsPlace>& places, int current, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Contents"));
    setAccessibleName(QStringLiteral("Contents"));
    // The dialog deletes itself once closed, so it has to be made with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    if (places.empty()) {
        auto* none = new QLabel(QStringLiteral("This book has no contents."), this);
        none->setAccessibleName(none->text());
        layout->addWidget(none);
        return;
    }
    m_tree = new QTreeWidget(this);
    m_tree->setAccessibleName(QStringLiteral("Contents"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setUniformRowHeights(true);
    // The parent of each depth as the list goes down; an entry deeper than the one before
    // it by more than one hangs under that one.
    std::vector<QTreeWidgetItem*> parents;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const CExplorer1::ContentsPlace& place = places[i];
        // A negative depth counts as 0. With depths 0, 2, 1 the second entry is brought to 1,
        // under the first; the third cuts the parents back to one and becomes the second's
        // sibling.
        const std::size_t depth = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, place.depth)), parents.size());
        parents.resize(depth);
        auto* item = parents.empty() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(parents.back());
        item->setText(0, place.title);
        item->setData(0, kOffsetRole, place.offset);
        item->setToolTip(0, place.title);
        // An index outside the list, such as -1, marks no entry, and the first one is selected
        // below.
        if (static_cast<int>(i) == current) {
            m_current = item;
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setText(0, QStringLiteral("\u25B6 ") + place.title);
            // A screen reader gets words in place of the arrow and the bold type, which it may not
            // convey.
            item->setData(0, Qt::AccessibleTextRole, place.title + QStringLiteral(", being read"));
        }
        parents.push_back(item);
    }
    m_tree->expandAll();
    layout->addWidget(m_tree);
    if (m_current) {
        m_tree->setCurrentItem(m_current);
        m_tree->scrollToItem(m_current, QAbstractItemView::PositionAtCenter);
    } else {
        // There is a first item here: the list is not empty, and its first entry is brought to
        // depth 0.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    m_tree->setFocus();
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        Q_EMIT chosen(item->data(0, kOffsetRole).toInt());
        accept();
    });
    resize(360, 420);
}
