/*
 * Drives a text search through the callback given at construction and shows which match is
 * current. Typing, the case box and both buttons all lead to Find, which hands the text, direction
 * and case rule to m_search; the answer comes back through ShowResult, which writes the label.
 * Clearing the field and hiding the window both end the search with an empty text.
 */
#include "reader/FindWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

CFindWindow::CFindWindow(Search search, QWidget* owner)
    : QDialog(owner, Qt::Tool)
    , m_search(std::move(search))
    , m_editWhat(new QLineEdit(this))
    , m_chkMatchCase(new QCheckBox(QStringLiteral("Match &case"), this))
    , m_lblResult(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);

    auto* lblWhat = new QLabel(QStringLiteral("Find &what:"), this);
    lblWhat->setBuddy(m_editWhat);
    auto* btnNext = new QPushButton(QStringLiteral("&Next"), this);
    auto* btnPrevious = new QPushButton(QStringLiteral("&Previous"), this);
    btnNext->setDefault(true); // Enter finds the next match
    // A focused auto-default button takes Enter for itself, so after a click on Previous, Enter
    // would go on searching backward.
    btnPrevious->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblWhat, 0, 0);
    layout->addWidget(m_editWhat, 0, 1);
    layout->addWidget(btnNext, 0, 2);
    layout->addWidget(m_chkMatchCase, 1, 0, 1, 2);
    layout->addWidget(btnPrevious, 1, 2);
    layout->addWidget(m_lblResult, 2, 0, 1, 3);
    layout->setColumnStretch(1, 1);

    connect(btnNext, &QPushButton::clicked, this, [this] { Find(false); });
    connect(btnPrevious, &QPushButton::clicked, this, [this] { Find(true); });
    // A new text or case rule searches again at once. A search may take the same text as a
    // step in the search already made, whatever its case rule, so that search ends first.
    connect(m_editWhat, &QLineEdit::textEdited, this, [this] { Find(false); });
    connect(m_chkMatchCase, &QCheckBox::toggled, this, [this] {
        m_search(QString(), false, false, {});
        Find(false);
    });
}

void CFindWindow::Open()
{
    // On a window already open show() changes nothing; the next two calls bring it forward.
    show();
    raise();
    activateWindow();
    m_editWhat->setFocus();
    m_editWhat->selectAll();
}

void CFindWindow::hideEvent(QHideEvent* event)
{
    // Closing the box takes the highlight off the page.
    m_search(QString(), false, false, {});
    m_lblResult->clear();
    QDialog::hideEvent(event);
}

void CFindWindow::Find(bool backward)
{
    const QString text = m_editWhat->text();
    if (text.isEmpty()) {
        m_search(QString(), false, false, {});
        m_lblResult->clear();
        return;
    }
    // The answer may come after the window is destroyed; the guarded pointer is null by then and
    // the answer is dropped.
    QPointer<CFindWindow> self(this);
    m_search(text, backward, m_chkMatchCase->isChecked(), [self](int active, int count) {
        if (self)
            self->ShowResult(active, count);
    });
}

void CFindWindow::ShowResult(int active, int count)
{
    // With no matches active has no meaning and is ignored; otherwise 3 and 12 give "3 of 12
    // matches".
    if (count == 0)
        m_lblResult->setText(QStringLiteral("No matches"));
    else
        m_lblResult->setText(QStringLiteral("%1 of %2 matches").arg(active).arg(count));
}
