#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

// The find box of the book view: a small modeless tool window over the book's text search.
// Being a window of its own, it takes the keyboard from the reader while it is open.
class CFindWindow : public QDialog {
    Q_OBJECT
public:
    // The search behind the box: looks for text, forward or backward, and answers with the
    // current match (from 1) and the number of matches, at once or later. An empty text
    // ends the search and takes its marks off the book.
    using Answer = std::function<void(int active, int count)>;
    using Search = std::function<void(const QString& text, bool backward, bool matchCase, const Answer& answer)>;

    CFindWindow(Search search, QWidget* owner);

    // Shows the window in front with the search text selected.
    void Open();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Find(bool backward);
    void ShowResult(int active, int count);

    Search m_search;
    QLineEdit* m_editWhat;
    QCheckBox* m_chkMatchCase;
    QLabel* m_lblResult;
};
