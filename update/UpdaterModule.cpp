#include "update/UpdaterModule.h"

#include <QDialog>

#include "update/AutoUpdater.h"
#include "update/core/OwnVersion.h"
#include "update/core/UpdateLocation.h"
#include "update/core/UpdateTexts.h"
#include "update/core/VendorSite.h"

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool CheckForUpdate(QDialog* library, bool background)
{
    const QString baseAddress = Text(UpdateBaseAddress(VendorSite()));
    if (background) {
        const std::string ownVersion = ReadOwnFileVersion();
        // A server that has not answered when the window goes: the check goes with it.
        auto* updater = new CAutoUpdater(library);
        updater->setParent(library);
        QObject::connect(updater, &CAutoUpdater::ProbeFinished, library,
                         [library, updater, ownVersion](bool newer, const QString& serverVersion) {
                             if (newer)
                                 library->setWindowTitle(Text(LibraryTitle(ownVersion, serverVersion.toStdString())));
                             updater->deleteLater();
                         });
        updater->ProbeServerVersion(baseAddress, Text(kVersionFile));
        return false;
    }

    static bool running = false;
    if (running)
        return false;
    running = true;
    bool started = false;
    {
        CAutoUpdater updater(library);
        // The library may end while the check waits for the server.
        QObject::connect(library, &QDialog::finished, &updater, &CAutoUpdater::Abandon);
        started = UpdateAndReport(&updater, baseAddress, Text(kVersionFile), Text(kInstallerFile));
    }
    running = false;
    return started;
}

} // namespace

bool FolionexUpdateCheck(QDialog* library, bool background)
{
    return CheckForUpdate(library, background);
}

// Programs that link the updater in (the tests and benchmarks) check directly.
bool RunUpdaterCheck(QDialog* library, bool background)
{
    return CheckForUpdate(library, background);
}
