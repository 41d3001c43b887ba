#include "library/UpdateCheck.h"

#include "update/UpdaterModule.h"
#include "update/core/OwnVersion.h"
#include "update/core/UpdateTexts.h"

#include <QDialog>
#include <QTimer>

namespace {

constexpr int kBackgroundCheckDelayMs = 1000;

} // namespace

bool RunUpdateCheck(QDialog* library, bool background)
{
    if (!background)
        return RunUpdaterCheck(library, false);
    // The window shows at once; a server that never answers changes nothing.
    library->setWindowTitle(QString::fromStdString(LibraryTitle(ReadOwnFileVersion())));
    // The updater module and the network stack it starts (proxy settings, TLS, its threads)
    // are not loaded before the window is on the screen: the check waits a moment, and goes
    // if the window goes first.
    QTimer::singleShot(kBackgroundCheckDelayMs, library, [library] { RunUpdaterCheck(library, true); });
    return false;
}
