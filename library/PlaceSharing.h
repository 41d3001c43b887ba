#pragma once
// This computer's side of sharing reading places through a folder that a sync engine
// replicates: it writes this computer's own file there after each stored state, reads the
// other computers' files at start, at each refill and whenever the folder changes, and keeps
// the newest place of each book from them. A folder that cannot be reached pauses sharing,
// said once, until it is back; nothing is lost meanwhile.

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/SharedPlaces.h"
#include "library/FolderWatcher.h"

class CPlaceSharing : public QObject {
    Q_OBJECT
public:
    // Reads this computer's id and name (making the id the first time) and the folder.
    explicit CPlaceSharing(QObject* parent = nullptr);

    bool IsOn() const { return !m_folder.isEmpty(); }
    QString Folder() const { return m_folder; }
    // Stores the folder and reads it; an empty one turns sharing off.
    void SetFolder(const QString& folder);
    const ComputerIdentity& ThisComputer() const { return m_self; }
    // Stores this computer's name (empty: the host name); the next write uses it.
    void SetComputerName(const QString& name);

    // The newest place of the book among the other computers' files; null where none has one.
    const SharedPlace* OtherPlace(std::string_view volume, std::string_view file) const;
    // Moves on whenever the answers of OtherPlace, or which of two places counts as newer, may
    // have changed: a book that took its place from them at the same count needs no new look.
    std::uint64_t OthersGeneration() const { return m_othersGeneration; }
    // Reads the other computers' files again; those unchanged since the last read are not.
    void ReadOthers();
    // Takes these as this computer's latest places (books without one keep theirs from the
    // last write) and writes this computer's file whole, when anything changed.
    void Share(const std::vector<SharedPlace>& places);

Q_SIGNALS:
    // The other computers' places were read again after the folder changed.
    void othersChanged();
    // Sharing cannot go on for now (the folder cannot be reached or written): said once until
    // it works again.
    void paused(const QString& why);

private:
    // A file as the folder listed it: a file that another replaced or changed differs in one.
    struct FileStamp {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // The others' places are kept by volume + "\" + file and looked up, once per listed book,
    // by the two parts: no key is joined for a lookup.
    struct PlaceKeyParts {
        std::string_view volume;
        std::string_view file;
    };
    struct PlaceKeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const;
        std::size_t operator()(const PlaceKeyParts& key) const;
    };
    struct PlaceKeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view key, std::string_view other) const { return key == other; }
        bool operator()(std::string_view key, const PlaceKeyParts& parts) const;
        bool operator()(const PlaceKeyParts& parts, std::string_view key) const { return (*this)(key, parts); }
    };
    // One of this computer's places with its line of the file, kept between writes.
    struct OwnPlace {
        SharedPlace place;
        std::string line;
    };
    bool Reachable();
    void ReadOwnFile();
    // The file's places; a file or lines left out are logged once unless quiet.
    std::optional<PlacesFile> ReadPlacesFile(const QFileInfo& entry, bool quiet);
    bool IsCopied(const QFileInfo& ownFile);
    void MergeOtherFile(const QFileInfo& entry, bool& copied);
    void WriteOwnFile();
    void TakeNewId();
    QString OwnFilePath() const;

    ComputerIdentity m_self;
    QString m_folder;
    std::map<std::string, OwnPlace> m_own; // this computer's places, as its file holds them
    std::unordered_map<std::string, SharedPlace, PlaceKeyHash, PlaceKeyEqual> m_others;
    std::map<std::string, FileStamp> m_othersRead; // the other files m_others was merged from
    std::uint64_t m_othersGeneration = 0;
    FileStamp m_ownStamp; // this computer's file as it was last written or read
    std::set<std::string> m_reported; // files left out, by name, size and time: said once each
    std::string m_writeToken; // of this computer's last write: a file of its id with another is a copy's
    bool m_ownUnwritten = false; // a write is due once the folder is back
    bool m_paused = false;
    CFolderWatcher m_watcher; // a burst of changes is read once
    QTimer m_retry; // looks for a folder that has gone
};
