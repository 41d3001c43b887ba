#pragma once
// The update check against the vendor's server: the quiet probe behind the library's title,
// and the on-demand update that asks, downloads the installer with a progress dialog, checks
// its signature and starts it. Requests run on the event loop, so the window keeps answering.

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "update/RemoteFile.h"
#include "update/core/UpdateTexts.h"

class QNetworkAccessManager;
class QWidget;

class CAutoUpdater : public QObject {
    Q_OBJECT
public:
    // Dialogs of the check open over owner.
    explicit CAutoUpdater(QWidget* owner = nullptr);
    ~CAutoUpdater() override;

    // The whole on-demand update; returns its result for UpdateAndReport to show.
    UpdateResult RunUpdate(const QString& baseAddress, const QString& versionFile, const QString& installerFile);

    // Starts the quiet probe of the version file; ProbeFinished follows once, with newer true
    // only when the server's version is greater than the own one.
    void ProbeServerVersion(const QString& baseAddress, const QString& versionFile);

    // Canonicalises address in place and opens it, waiting on the event loop until the server
    // answers; null when it cannot be opened.
    std::unique_ptr<CRemoteFile> OpenRemoteFile(QString& address);

    // The window the check belongs to has gone: the request under way stops and the check
    // ends without another question or message.
    void Abandon();
    bool IsAbandoned() const { return m_bAbandoned; }

    // The folder the installer updates, holding the public key. The running program's by default.
    void SetProgramFolder(const QString& folder) { m_strProgramFolder = folder; }
    // Whether the system reports a network connection; by default the system is asked.
    void SetConnectionCheck(std::function<bool()> isConnected) { m_isConnected = std::move(isConnected); }
    void SetTimeouts(CRemoteFile::Timeouts timeouts) { m_timeouts = timeouts; }
    // The largest installer taken; a longer download fails rather than filling the disk.
    void SetMaxInstallerSize(qint64 bytes) { m_nMaxInstallerSize = bytes; }

Q_SIGNALS:
    void ProbeFinished(bool newer, const QString& serverVersion);

private:
    // Makes the request for address without waiting; null when the address cannot be used.
    std::unique_ptr<CRemoteFile> StartRemoteFile(QString& address);
    // Reads at most the first kVersionFileReadSize bytes of an open file.
    QByteArray ReadFirstBytes(CRemoteFile& file);
    // Downloads, checks and starts the installer once the user said yes.
    UpdateResult InstallUpdate(const QString& baseAddress, const QString& installerFile, CRemoteFile& installer);
    bool HasValidSignature(const QString& path, const QString& signatureAddress);

    QPointer<QWidget> m_owner;
    std::unique_ptr<QNetworkAccessManager> m_network; // the session all requests share
    QString m_strProgramFolder;
    std::string m_strOwnVersion;
    std::function<bool()> m_isConnected;
    CRemoteFile::Timeouts m_timeouts;
    qint64 m_nMaxInstallerSize;
    QPointer<CRemoteFile> m_current; // the request under way, stopped by Abandon
    bool m_bAbandoned = false;
    std::unique_ptr<CRemoteFile> m_probe;
};

// How the installer's download ended.
enum class CopyOutcome { Copied,
                         Failed,
                         Cancelled };

// Writes the body of request to a new file at localPath, showing the progress over owner with
// a Cancel button; a body over maxSize bytes fails. The file is removed again unless it was
// copied whole.
CopyOutcome CopyRemoteToFile(const QString& localPath, CRemoteFile& request, QWidget* owner, qint64 maxSize);

// Runs the update and shows the message of any result but UpdateOk; true only for UpdateOk.
// An abandoned check shows nothing.
bool UpdateAndReport(CAutoUpdater* updater, const QString& baseAddress, const QString& versionFile,
                     const QString& installerFile);

// Starts the installer at path with argument, first ending any earlier installer of the same
// name when terminateRunning is set. False when it did not start.
bool StartInstaller(const QString& path, bool terminateRunning, const QString& argument);

// Starts folder + fileName in folder as a process of its own.
bool ShellOpenInFolder(const QString& folder, const QString& fileName, bool terminateRunning, const QString& argument);

// Whether the system reports a way onto the network; taken as yes where nothing reports it.
bool IsNetworkConnected();
