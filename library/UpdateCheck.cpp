#include "library/UpdateCheck.h"

#include "update/AutoUpdater.h"
#include "update/core/OwnVersion.h"
#include "update/core/UpdateLocation.h"
#include "update/core/UpdateTexts.h"
#include "update/core/VendorSite.h"

#include <QDialog>
#include <QTimer>

namespace {

constexpr int kBackgroundCheckDelayMs = 1000;

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

bool RunUpdateCheck(QDialog* library, bool background)
{
    const QString baseAddress = Text(UpdateBaseAddress(VendorSite()));
    const std::string ownVersion = ReadOwnFileVersion();
    if (background) {
        // The window shows at once; a server that never answers changes nothing.
        library->setWindowTitle(Text(LibraryTitle(ownVersion)));
        // The network stack (proxy settings, TLS, its threads) is not started before the
        // window is on the screen: the check waits a moment, and goes if the window goes first.
        QTimer::singleShot(kBackgroundCheckDelayMs, library, [library, baseAddress, ownVersion] {
            auto* updater = new CAutoUpdater(library);
            // A server that has not answered when the window goes: the check goes with it.
            updater->setParent(library);
            QObject::connect(updater, &CAutoUpdater::ProbeFinished, library,
                             [library, updater, ownVersion](bool newer, const QString& serverVersion) {
                                 if (newer)
                                     library->setWindowTitle(Text(LibraryTitle(ownVersion, serverVersion.toStdString())));
                                 updater->deleteLater();
                             });
            updater->ProbeServerVersion(baseAddress, Text(kVersionFile));
        });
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
