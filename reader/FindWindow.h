#pragma once
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWebEngineFindTextResult;
class QWebEnginePage;

// The find box of the book view: a small modeless tool window over the page's text search.
// Being a window of its own, it takes the keyboard from the reader while it is open.
class CFindWindow : public QDialog {
    Q_OBJECT
public:
    CFindWindow(QWebEnginePage* page, QWidget* owner);

    // Shows the window in front with the search text selected.
    void Open();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Search(bool backward);
    void ShowResult(const QWebEngineFindTextResult& result);

    QPointer<QWebEnginePage> m_page;
    QLineEdit* m_editWhat;
    QCheckBox* m_chkMatchCase;
    QLabel* m_lblResult;
};
