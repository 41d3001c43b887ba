#pragma once
// Moves the library window's controls when its client area changes size, as the
// anchoring table of library/Layout.h says, and spreads the book list's columns over
// the list's new width.

#include <QPointer>
#include <QWidget>

#include <map>

class QHeaderView;

class CControlAnchors {
public:
    // The widget of control `controlId` (an id of the library window's template);
    // controls that the table does not name stay where they are.
    void SetControl(int controlId, QWidget* control);
    // The header of the book list (control 1002), whose columns follow the list's width.
    void SetListHeader(QHeaderView* header);

    // The client area grew by (dx, dy), negative when it shrank: move and repaint the
    // anchored controls, resize the list and scale its columns.
    void Shift(int dx, int dy) const;

    // Column widths of ScaledColumnWidths for a list `listWidth` pixels wide, set with
    // the list's painting held back so that it does not flicker.
    static void ScaleColumns(QHeaderView* header, int listWidth);

private:
    std::map<int, QPointer<QWidget>> m_controls;
    QPointer<QHeaderView> m_header;
};
