// The program's update checks: through the updater module, loaded from the program's folder
// with the first check and kept for the rest of the run.
#include "update/UpdaterModule.h"

#include <QDialog>

#include "app/ProgramModule.h"
#include "platform/MessageBox.h"

bool RunUpdaterCheck(QDialog* library, bool background)
{
    using UpdaterEntry = decltype(&FolionexUpdateCheck);
    static QString error;
    static const auto entry
        = reinterpret_cast<UpdaterEntry>(LoadProgramModule(kUpdaterModuleFileName, kUpdaterModuleEntry, error));
    if (entry)
        return entry(library, background);
    // The quiet check fails as quietly as a server that does not answer.
    if (!background)
        MessageBox::Show(library, QStringLiteral("The update check cannot start:\n") + error);
    return false;
}
