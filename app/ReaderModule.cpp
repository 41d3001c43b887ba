// The program's way to a reader window: through the reader module, loaded from the program's
// folder when the first book opens and kept for the rest of the run.
#include "reader/ReaderWindow.h"

#include <QDialog>
#include <QLibrary>

#include "platform/MessageBox.h"
#include "platform/core/ProgramPath.h"
#include "reader/ReaderModule.h"

namespace {

using ReaderEntry = decltype(&FolionexReaderWindow);

// The module's entry; nullptr, with why in error, when the module cannot be loaded.
ReaderEntry LoadReaderModule(QString& error)
{
    // Only the program's own module: a bare file name would be looked for on the library path.
    const std::string folder = RunningProgramFolder();
    if (folder.empty()) {
        error = QStringLiteral("The program's folder cannot be found.");
        return nullptr;
    }
    QLibrary module(QString::fromStdString(folder) + QString::fromLatin1(kReaderModuleFileName));
    // Every symbol bound now, so that a module that does not fit this program fails here, with
    // a message, rather than in the middle of a book. The reader's windows run the module's
    // code until the program ends: it never unloads.
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<ReaderEntry>(module.resolve(kReaderModuleEntry));
    if (!entry)
        error = module.errorString();
    return entry;
}

} // namespace

std::unique_ptr<CReaderWindow> MakeReaderWindow(QWidget* library, const BookToRead& book, std::string booksFolder,
                                                bool onTop)
{
    static QString error;
    static const ReaderEntry entry = LoadReaderModule(error);
    if (!entry) {
        MessageBox::Show(library, QStringLiteral("The reader cannot start:\n") + error);
        return nullptr;
    }
    return std::unique_ptr<CReaderWindow>(entry(library, book, booksFolder, onTop));
}
