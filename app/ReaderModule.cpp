// The program's way to a reader window: through the reader module, loaded from the program's
// folder when the first book opens and kept for the rest of the run.
#include "reader/ReaderWindow.h"

#include <QDialog>

#include "app/ProgramModule.h"
#include "platform/MessageBox.h"
#include "reader/ReaderModule.h"

std::unique_ptr<CReaderWindow> MakeReaderWindow(QWidget* library, const BookToRead& book, std::string booksFolder,
                                                bool onTop)
{
    using ReaderEntry = decltype(&FolionexReaderWindow);
    static QString error;
    static const auto entry
        = reinterpret_cast<ReaderEntry>(LoadProgramModule(kReaderModuleFileName, kReaderModuleEntry, error));
    if (!entry) {
        MessageBox::Show(library, QStringLiteral("The reader cannot start:\n") + error);
        return nullptr;
    }
    return std::unique_ptr<CReaderWindow>(entry(library, book, booksFolder, onTop));
}
