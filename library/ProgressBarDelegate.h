#pragma once
// Paints a progress bar in a cell of the book list, with the value read from the
// percentage text in the column to its left. Drawing it through the style, rather than
// keeping a progress-bar widget per row, lets the bars follow scrolling, sorting and
// resizing and costs nothing for rows that are not visible.

#include <QStyledItemDelegate>

class ProgressBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
