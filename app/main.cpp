#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog library;
    library.setWindowTitle(QStringLiteral("Please Select a Book....."));
    library.exec();
    return 0;
}
