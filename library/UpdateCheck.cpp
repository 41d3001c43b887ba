#include "library/UpdateCheck.h"

#include "library/FolionexDlg.h"
#include "update/AutoUpdater.h"
#include "update/OwnVersion.h"
#include "update/UpdateLocation.h"
#include "update/UpdateTexts.h"
#include "update/VendorSite.h"

#include <QTimer>

namespace {

constexpr int kBackgroundCheckDelayMs = 1000;

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void RunUpdateCheck(CFolionexDlg* library, bool background)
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
        return;
    }

    static bool running = false;
    if (running)
        return;
    running = true;
    bool started = false;
    {
        CAutoUpdater updater(library);
        // The library may end while the check waits for the server.
        QObject::connect(library, &QDialog::finished, &updater, &CAutoUpdater::Abandon);
        started = UpdateAndReport(&updater, baseAddress, Text(kVersionFile), Text(kInstallerFile));
    }
    running = false;
    // The installer replaces the program once it has ended: an open reader closes through its
    // Mark && Exit, then the library ends.
    if (started)
        library->OnTrayExit();
}
