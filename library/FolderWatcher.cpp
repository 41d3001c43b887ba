/*
 * Turns a burst of directory changes into one settled signal. Each change restarts a single-shot
 * timer, whose wait is worked out from the burst's age; when it fires, the watched sub-folders are
 * brought up to date and then the signal goes out. The burst clock is valid only from the first
 * untold change until that moment or a Stop.
 */
#include "library/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

#include "catalog/BooksFolder.h"
#include "library/core/ChangeBurst.h"

CFolderWatcher::CFolderWatcher(QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &CFolderWatcher::OnSettled);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CFolderWatcher::OnChange);
}

void CFolderWatcher::Watch(const QString& folder, bool withSubfolders)
{
    Stop();
    // Cleaned so that FollowSubfolders can compare the watcher's paths with m_folder as plain
    // strings.
    m_folder = QDir::cleanPath(folder);
    m_bWithSubfolders = withSubfolders;
    if (!QFileInfo(m_folder).isDir())
        return;
    m_watcher.addPath(m_folder);
    FollowSubfolders();
}

void CFolderWatcher::Stop()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_settle.stop();
    m_burst.invalidate();
}

void CFolderWatcher::OnChange()
{
    // Started by the first change alone, so that elapsed() gives the age of the whole burst.
    if (!m_burst.isValid())
        m_burst.start();
    m_settle.start(BurstWaitMs(m_burst.elapsed()));
}

void CFolderWatcher::OnSettled()
{
    m_burst.invalidate();
    // Before it is told: what is copied into a new sub-folder from now on is a change too.
    FollowSubfolders();
    Q_EMIT settled();
}

void CFolderWatcher::FollowSubfolders()
{
    if (!m_bWithSubfolders || !QFileInfo(m_folder).isDir())
        return;
    // The volumes as the library lists them, so that exactly the listed ones are watched.
    std::set<QString> wanted;
    for (const std::string& name : ListVolumes(QFile::encodeName(m_folder).toStdString() + "/"))
        wanted.insert(m_folder + QLatin1Char('/') + QFile::decodeName(QByteArray::fromStdString(name)));
    QStringList gone;
    for (const QString& watched : m_watcher.directories()) {
        // With A and B watched and B and C wanted, A is gone, B is erased from wanted, and only C
        // is left to add. The folder itself is not in wanted, so it is exempted by name.
        if (watched != m_folder && wanted.erase(watched) == 0)
            gone << watched;
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    if (!wanted.empty())
        m_watcher.addPaths(QStringList(wanted.begin(), wanted.end()));
}
