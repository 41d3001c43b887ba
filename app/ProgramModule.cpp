#include "app/ProgramModule.h"

#include <QLibrary>

#include "platform/core/ProgramPath.h"

QFunctionPointer LoadProgramModule(const char* fileName, const char* entry, QString& error)
{
    // Only the program's own module: a bare file name would be looked for on the library path.
    const std::string folder = RunningProgramFolder();
    if (folder.empty()) {
        error = QStringLiteral("The program's folder cannot be found.");
        return nullptr;
    }
    QLibrary module(QString::fromStdString(folder) + QString::fromLatin1(fileName));
    // Every symbol bound now, so that a module that does not fit this program fails here, with
    // a message, rather than in the middle of its work. Windows of the module may run its code
    // until the program ends: it never unloads.
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    const QFunctionPointer function = module.resolve(entry);
    if (!function)
        error = module.errorString();
    return function;
}
