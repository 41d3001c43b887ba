#include "library/FolionexDlg.h"

CFolionexDlg::CFolionexDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Please Select a Book....."));
}

void CFolionexDlg::OnWakeUp()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
