#pragma once
// A folder watched for files and folders added, removed or renamed in it, told once per
// burst of changes (see BurstWaitMs). With its sub-folders, each direct sub-folder is
// watched too, those that come later included: the Books folder and its volumes.

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class CFolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit CFolderWatcher(QObject* parent = nullptr);

    // Watches folder, and with withSubfolders its direct sub-folders, in place of what was
    // watched before; a folder that is not there is not watched.
    void Watch(const QString& folder, bool withSubfolders);
    void Stop();
    QStringList WatchedFolders() const { return m_watcher.directories(); }
    // A change has come that is not told yet.
    bool IsSettling() const { return m_settle.isActive(); }

Q_SIGNALS:
    // The watched folders changed, and the changes have settled.
    void settled();

private:
    void OnChange();
    void OnSettled();
    // Watches the sub-folders there are now, and no longer those that have gone.
    void FollowSubfolders();

    QFileSystemWatcher m_watcher;
    QString m_folder;
    bool m_bWithSubfolders = false;
    QTimer m_settle;
    QElapsedTimer m_burst; // since the first change not yet told
};
