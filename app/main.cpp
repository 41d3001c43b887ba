#include <QApplication>

#include "library/FolionexDlg.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    CFolionexDlg library;
    library.exec();
    return 0;
}
