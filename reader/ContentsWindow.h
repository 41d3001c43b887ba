#pragma once
#include <QDialog>

#include <vector>

#include "reader/Explorer1.h"

class QTreeWidget;
class QTreeWidgetItem;

// The book's contents as a list to move by: entries nested as the book nests them, the one
// being read marked and chosen at the start. Enter or a double click goes to an entry,
// Escape closes the list. A book without contents gets a line that says so.
class CContentsWindow : public QDialog {
    Q_OBJECT
public:
    CContentsWindow(const std::vector<CExplorer1::ContentsPlace>& places, int current, QWidget* parent);

    // The entry chosen at the start (the one being read), or none.
    QTreeWidgetItem* CurrentEntry() const { return m_current; }
    QTreeWidget* Tree() const { return m_tree; }

Q_SIGNALS:
    // The user chose the entry at this offset.
    void chosen(int offset);

private:
    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_current = nullptr;
};
