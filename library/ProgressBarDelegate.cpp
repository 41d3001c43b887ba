/*
 * Draws the bar through the widget's style on top of the normally painted cell, taking its value
 * from the text of the cell to the left.
 */
#include "library/ProgressBarDelegate.h"

#include <QApplication>
#include <QStyleOptionProgressBar>

#include "catalog/BookList.h"

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index); // the row's background and selection

    // The column must be above 0 to have a left neighbour; CListCtrlEx::SetProgressColumn installs
    // the delegate only for such columns.
    const QString percentText = index.siblingAtColumn(index.column() - 1).data().toString();
    QStyleOptionProgressBar bar;
    bar.palette = option.palette;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    bar.state = (option.state & QStyle::State_Enabled) | QStyle::State_Horizontal;
    // The margin leaves the row's selection visible round the bar: a cell of 100 by 20 gets a bar
    // of 96 by 18.
    bar.rect = option.rect.adjusted(2, 1, -2, -1);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = ProgressBarValue(percentText.toStdString());
    bar.textVisible = false;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}
