/*
 * Compares a version text on the server with the program's own and, if the server's is greater and
 * the user agrees, downloads an installer, checks its signature and starts it. RunUpdate drives
 * this through nested event loops: the window keeps working during a wait, so Abandon can arrive
 * in the middle, and m_bAbandoned is tested again at several later points. m_current points at the
 * request being waited for, which lets Abandon abort it. ProbeServerVersion does only the
 * comparison, without waiting, and answers through ProbeFinished.
 */
#include "update/AutoUpdater.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <string_view>

#include "platform/MessageBox.h"
#include "platform/core/ProcessList.h"
#include "platform/core/ProgramPath.h"
#include "update/core/DottedVersion.h"
#include "update/core/OwnVersion.h"
#include "update/core/UpdateLocation.h"
#include "update/core/UpdateSignature.h"

namespace {

using namespace std::chrono_literals;

constexpr CRemoteFile::Timeouts kDefaultTimeouts{10s, 30s};
// The installer is refused beyond this size rather than filling the disk.
constexpr qint64 kDefaultMaxInstallerSize = qint64(1) << 30;
constexpr qint64 kCopyChunk = 64 * 1024;
// After ending an earlier installer, before starting the new one.
constexpr unsigned long kAfterTerminatePauseMs = 50;

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString FileAddress(const QString& baseAddress, const QString& fileName)
{
    return Text(UpdateFileAddress(baseAddress.toStdString(), fileName.toStdString()));
}

// At most maxBytes of a local file.
QByteArray ReadSmallFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(maxBytes) : QByteArray();
}

QString ProgressText(qint64 received, qint64 total)
{
    const QLocale locale;
    QString text = QStringLiteral("Downloading the update: ") + locale.formattedDataSize(received);
    // An unknown size (-1) or an empty body (0) shows only the bytes received, which also avoids a
    // division by zero. With 512 of 2048 bytes received the percentage is 512 * 100 / 2048 = 25.
    if (total > 0) {
        text += QStringLiteral(" of ") + locale.formattedDataSize(total) + QStringLiteral(" (")
                + QString::number(received * 100 / total) + QStringLiteral(" %)");
    }
    return text;
}

} // namespace

bool IsNetworkConnected()
{
    // instance() is null until a backend has been loaded. If none can be loaded the update goes
    // ahead, and a reachability of Unknown counts as connected too, since only Disconnected says
    // no.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return true;
    return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}

CAutoUpdater::CAutoUpdater(QWidget* owner)
    : m_owner(owner)
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_strOwnVersion(ReadOwnFileVersion())
    , m_isConnected(IsNetworkConnected)
    , m_timeouts(kDefaultTimeouts)
    , m_nMaxInstallerSize(kDefaultMaxInstallerSize)
{
    const std::string folder = RunningProgramFolder();
    m_strProgramFolder = QDir::cleanPath(Text(folder));
}

CAutoUpdater::~CAutoUpdater()
{
    // Requests still open go with the session.
    m_probe.reset();
    m_network.reset();
}

std::unique_ptr<CRemoteFile> CAutoUpdater::StartRemoteFile(QString& address)
{
    // The canonical form escapes what may not stand in an address, and keeps doubled slashes.
    const QByteArray canonical = QUrl(address, QUrl::TolerantMode).toEncoded();
    // The limit applies to the escaped form, in which a space takes three bytes (%20). On this
    // return address still holds the caller's text; past it, the canonical form.
    if (canonical.isEmpty() || static_cast<std::size_t>(canonical.size()) >= kAddressBufferSize)
        return nullptr;
    address = QString::fromLatin1(canonical);
    auto file = std::make_unique<CRemoteFile>(*m_network, QUrl::fromEncoded(canonical, QUrl::StrictMode), m_timeouts);
    if (file->HasFailed())
        return nullptr;
    return file;
}

std::unique_ptr<CRemoteFile> CAutoUpdater::OpenRemoteFile(QString& address)
{
    std::unique_ptr<CRemoteFile> file = StartRemoteFile(address);
    // Abandon aborts only the request m_current points at. One made after it has to be dropped
    // here, or the wait would run on for a window that has gone.
    if (!file || m_bAbandoned)
        return nullptr;
    m_current = file.get();
    if (!file->WaitUntilOpen())
        return nullptr;
    return file;
}

QByteArray CAutoUpdater::ReadFirstBytes(CRemoteFile& file)
{
    m_current = &file;
    // The wait also ends when the body is complete or the file fails, so a short file gives fewer
    // bytes and a failed one none. RunUpdate takes an empty result as an unread version.
    file.WaitForData(static_cast<qint64>(kVersionFileReadSize));
    return file.Read(static_cast<qint64>(kVersionFileReadSize));
}

void CAutoUpdater::Abandon()
{
    m_bAbandoned = true;
    if (m_current)
        m_current->Abort();
}

UpdateResult CAutoUpdater::RunUpdate(const QString& baseAddress, const QString& versionFile, const QString& installerFile)
{
    if (!m_isConnected())
        return UpdateNoConnection;

    QString address = FileAddress(baseAddress, versionFile);
    std::unique_ptr<CRemoteFile> request = OpenRemoteFile(address);
    if (!request)
        return UpdateOpenFailed;
    const QByteArray versionBytes = ReadFirstBytes(*request);
    request.reset();
    if (versionBytes.isEmpty())
        return UpdateVersionUnread;

    if (m_strOwnVersion.empty())
        return UpdateNoOwnVersion;
    const std::string serverText = ServerVersionText(std::string_view(versionBytes.constData(), static_cast<std::size_t>(versionBytes.size())));
    if (CompareDottedVersions(serverText, m_strOwnVersion) != 1)
        return UpdateNotNewer;

    // Opened before the user is asked: an installer that is not there is no question.
    address = FileAddress(baseAddress, installerFile);
    request = OpenRemoteFile(address);
    if (!request)
        return UpdateOpenFailed;

    // The user may take longer to answer than the stall timeout, and nothing reads the body
    // meanwhile. Without the pause the open request could fail behind the question.
    request->SetPaused(true);
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : m_owner.data();
    const QMessageBox::StandardButton answer = MessageBox::Show(
        owner, Text(UpdateQuestion(serverText)), MessageBox::Buttons::YesNo, Text(kUpdateCaption));
    // The question runs an event loop too, so the window may have gone while it was up; a Yes then
    // no longer counts.
    if (answer != QMessageBox::Yes || m_bAbandoned)
        return UpdateDeclined;
    request->SetPaused(false);
    return InstallUpdate(baseAddress, installerFile, *request);
}

// Until the installer has started, each return lets QTemporaryDir delete the folder with whatever
// was downloaded.
UpdateResult CAutoUpdater::InstallUpdate(const QString& baseAddress, const QString& installerFile, CRemoteFile& installer)
{
    // A folder of our own, which no other user can have prepared or can change.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/FolionexUpdate-XXXXXX"));
    if (!folder.isValid())
        return UpdateDownloadFailed;
    const QString localPath = folder.filePath(installerFile);

    m_current = &installer;
    switch (CopyRemoteToFile(localPath, installer, m_owner, m_nMaxInstallerSize)) {
    case CopyOutcome::Copied: break;
    case CopyOutcome::Cancelled: return UpdateDeclined;
    // Abandon aborts the request, which the copy reports as Failed; here that becomes a decline,
    // not a download error.
    case CopyOutcome::Failed: return m_bAbandoned ? UpdateDeclined : UpdateDownloadFailed;
    }

    if (!HasValidSignature(localPath, FileAddress(baseAddress, installerFile + Text(kSignatureSuffix)))) {
        QFile::remove(localPath);
        return UpdateNotVerified;
    }
    // Fetching the signature waited on the event loop again, so the window may have gone even
    // though the check passed.
    if (m_bAbandoned)
        return UpdateDeclined;
    // Only a verified file becomes a program.
    if (!QFile::setPermissions(localPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !StartInstaller(localPath, true, m_strProgramFolder)) {
        QFile::remove(localPath);
        return UpdateStartFailed;
    }
    // The installer runs from here after the program has ended.
    folder.setAutoRemove(false);
    return UpdateOk;
}

// The signature comes from the server but the public key from the program folder, so a download
// cannot bring along the key it is checked against. A signature that cannot be opened or an
// installer that cannot be read gives false.
bool CAutoUpdater::HasValidSignature(const QString& path, const QString& signatureAddress)
{
    QString address = signatureAddress;
    std::unique_ptr<CRemoteFile> request = OpenRemoteFile(address);
    if (!request)
        return false;
    const QByteArray signature = ReadFirstBytes(*request);
    request.reset();
    const QByteArray publicKey
        = ReadSmallFile(m_strProgramFolder + QLatin1Char('/') + Text(kPublicKeyFile), static_cast<qint64>(kMaxSignatureText));

    QFile installer(path);
    if (!installer.open(QIODevice::ReadOnly))
        return false;
    // An empty file cannot be mapped; it has no valid signature either.
    const qint64 size = installer.size();
    // The mapping lasts only while installer stays open, so the verification has to finish before
    // this function returns.
    const uchar* bytes = size > 0 ? installer.map(0, size) : nullptr;
    if (!bytes)
        return false;
    return VerifyUpdateSignature(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)),
                                 std::string_view(signature.constData(), static_cast<std::size_t>(signature.size())),
                                 std::string_view(publicKey.constData(), static_cast<std::size_t>(publicKey.size())));
}

void CAutoUpdater::ProbeServerVersion(const QString& baseAddress, const QString& versionFile)
{
    QString address = FileAddress(baseAddress, versionFile);
    m_probe = m_isConnected() ? StartRemoteFile(address) : nullptr;
    if (!m_probe) {
        // Queued, so that ProbeFinished comes after this call has returned, as it does when a
        // request is made.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT ProbeFinished(false, QString()); }, Qt::QueuedConnection);
        return;
    }
    // Queued: the reply is read and let go after its own signal has returned, never inside it.
    connect(
        m_probe.get(), &CRemoteFile::Changed, this, [this] {
            // Several Changed signals may be queued before the first is handled, and Read below
            // emits one more. Calls that arrive after the probe was released end here.
            if (!m_probe)
                return;
            CRemoteFile& file = *m_probe;
            const auto readSize = static_cast<qint64>(kVersionFileReadSize);
            // Goes on only with a final answer: a failure, enough bytes, or a complete body
            // shorter than that. Otherwise a later Changed calls again.
            if (!file.HasFailed() && !(file.IsOpen() && (file.BytesAvailable() >= readSize || file.IsComplete())))
                return;
            const QByteArray bytes = file.Read(readSize);
            const std::string serverText = ServerVersionText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            m_probe->disconnect(this);
            m_probe.release()->deleteLater();
            // A failed request reads as no bytes and is therefore reported as not newer.
            const bool newer = !bytes.isEmpty() && !m_strOwnVersion.empty()
                               && CompareDottedVersions(serverText, m_strOwnVersion) == 1;
            Q_EMIT ProbeFinished(newer, Text(FirstFive(serverText)));
        },
        Qt::QueuedConnection);
}

CopyOutcome CopyRemoteToFile(const QString& localPath, CRemoteFile& request, QWidget* owner, qint64 maxSize)
{
    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return CopyOutcome::Failed;

    QProgressDialog progress(owner);
    progress.setWindowTitle(QStringLiteral("Update"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // With auto close and auto reset on, reaching 100 would reset and hide the dialog while the
    // loop still waits for the end of the body.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const qint64 total = request.Size();
    // A range of 0 to 0 turns the bar into a busy indicator when no size was announced.
    progress.setRange(0, total > 0 ? 100 : 0);
    progress.setLabelText(ProgressText(0, total));
    bool cancelled = false;
    QObject::connect(&progress, &QProgressDialog::canceled, &request, [&] {
        cancelled = true;
        request.Abort();
    });
    progress.show();

    qint64 received = 0;
    bool copied = false;
    while (!request.HasFailed()) {
        request.WaitForData(kCopyChunk);
        const QByteArray bytes = request.Read(std::max(kCopyChunk, request.BytesAvailable()));
        if (bytes.isEmpty()) {
            // No bytes means either that the finished body has been drained or that the request
            // failed; in the second case the loop condition ends the copy.
            copied = request.IsComplete();
            if (copied)
                break;
            continue;
        }
        received += bytes.size();
        // Tested before writing, so the file never grows past maxSize: with a limit of 1000 and
        // 990 bytes received, a further 10 are written, but 11 abort the request.
        if (received > maxSize || file.write(bytes) != bytes.size()) {
            request.Abort();
            break;
        }
        progress.setLabelText(ProgressText(received, total));
        // For a window-modal dialog setValue processes events, so Cancel can strike here; Abort
        // then sets the failure that the loop tests next. The cap at 100 covers a server that
        // sends more than it announced.
        if (total > 0)
            progress.setValue(static_cast<int>(std::min<qint64>(100, received * 100 / total)));
    }
    // A body shorter or longer than announced is not the installer.
    if (copied && total >= 0 && received != total)
        copied = false;
    // The last bytes may still sit in QFile's buffer, and a full disk may show only when they are
    // written out.
    if (copied && !file.flush())
        copied = false;
    file.close();
    if (!copied)
        file.remove();
    // Cancel reaches the loop as a failed request, so only this flag tells the two apart.
    if (cancelled)
        return CopyOutcome::Cancelled;
    return copied ? CopyOutcome::Copied : CopyOutcome::Failed;
}

bool UpdateAndReport(CAutoUpdater* updater, const QString& baseAddress, const QString& versionFile,
                     const QString& installerFile)
{
    const UpdateResult result = updater->RunUpdate(baseAddress, versionFile, installerFile);
    if (result == UpdateOk)
        return true;
    if (!updater->IsAbandoned())
        MessageBox::Show(QApplication::activeWindow(), Text(UpdateResultMessage(result)));
    return false;
}

bool StartInstaller(const QString& path, bool terminateRunning, const QString& argument)
{
    std::string folder;
    std::string fileName;
    if (!SplitExecutablePath(path.toStdString(), folder, fileName))
        return false;
    return ShellOpenInFolder(Text(folder), Text(fileName), terminateRunning, argument);
}

bool ShellOpenInFolder(const QString& folder, const QString& fileName, bool terminateRunning, const QString& argument)
{
    if (terminateRunning) {
        // An earlier installer still running would race this one for the program folder.
        TerminateProcessesByName(fileName.toStdString(), 0);
        QThread::msleep(kAfterTerminatePauseMs);
    }
    const QString directory = folder.isEmpty() ? QStringLiteral(".") : folder;
    // Detached, so the installer outlives this program. The argument is passed as one list entry,
    // so a folder name with spaces needs no quoting here.
    return QProcess::startDetached(QDir(directory).filePath(fileName), {argument}, directory);
}
