// The baseline of the start-up benchmark: the least a Qt program with a list window does, a
// dialog holding a list of a few rows, run until it is closed.

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Bare Dialog"));
    auto* list = new QListWidget(&dialog);
    for (int row = 1; row <= 10; ++row)
        list->addItem(QStringLiteral("Author %1 - Title %1").arg(row));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    dialog.resize(640, 480);
    return dialog.exec();
}
