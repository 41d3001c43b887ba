/*
 * Moves the registered widgets by the change in the window's size, and rescales the list's columns
 * after a growing control has its new width. Each move starts from the widget's present geometry,
 * so a call to Shift must pass only the change since the last one. Widgets already destroyed are
 * passed over.
 */
#include "library/ControlAnchors.h"

#include <QHeaderView>

#include "library/core/Layout.h"

namespace {

Rect ToRect(const QRect& r)
{
    // QRect::right() is left + width - 1, while this right edge lies one past: left 10 and width 5
    // give 15, not 14.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect ToQRect(const Rect& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace

void CControlAnchors::SetControl(int controlId, QWidget* control)
{
    m_controls[controlId] = control;
}

void CControlAnchors::SetListHeader(QHeaderView* header)
{
    m_header = header;
}

void CControlAnchors::Shift(int dx, int dy) const
{
    for (const AnchorRule& rule : LibraryAnchoringTable()) {
        const auto found = m_controls.find(rule.controlId);
        if (found == m_controls.end() || found->second.isNull())
            continue;
        QWidget* control = found->second;
        control->setGeometry(ToQRect(AnchoredRect(rule, ToRect(control->geometry()), dx, dy)));
        control->update();
        if (rule.grow && m_header)
            ScaleColumns(m_header, control->width());
    }
}

void CControlAnchors::ScaleColumns(QHeaderView* header, int listWidth)
{
    QWidget* list = header->parentWidget() != nullptr ? header->parentWidget() : header;
    const bool updates = list->updatesEnabled();
    list->setUpdatesEnabled(false);
    const auto widths = ScaledColumnWidths(listWidth);
    for (int i = 0; i < static_cast<int>(widths.size()) && i < header->count(); ++i)
        header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
    // Puts back the earlier state rather than true, so a caller's own hold on painting survives.
    list->setUpdatesEnabled(updates);
}
