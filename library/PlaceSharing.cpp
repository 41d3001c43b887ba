/*
 * Keeps two sets of reading places keyed by volume and file: this computer's own, and the newest
 * per book from other computers' files in a shared folder. Share updates the first and rewrites
 * this computer's file; ReadOthers rebuilds the second, which OtherPlace answers from. Both go
 * through Reachable, which pauses sharing while the folder is gone and lets a timer look for it
 * again. This computer's file has to be read before it is first written, since each write replaces
 * it whole with the places held in memory. Id, name and folder are kept in the registry.
 */
#include "library/PlaceSharing.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/core/UserFiles.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"

namespace {

constexpr int kRetryMs = 5000;

constexpr char kKeySeparator = '\\';

// Volume "A" and file "b.epub" give "A\b.epub". PlaceKeyHash and PlaceKeyEqual take the same form
// apart, so a change here has to be made in both.
std::string PlaceKey(const SharedPlace& place)
{
    return place.volume + kKeySeparator + place.file;
}

// FNV-1a, continued over each part in turn, so that the parts hash as the key joined from them.
std::size_t HashBytes(std::size_t hash, std::string_view bytes)
{
    // The cast keeps a byte above 0x7F from being sign-extended where char is signed, which would
    // disturb the upper bits of the hash.
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
    return hash;
}

constexpr std::size_t kHashStart = 14695981039346656037ULL;

QString FromBytes(const std::string& text)
{
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// Two digits per byte: 8 gives at most 16 characters, 16 at most 32. The buffer holds 16 bytes, so
// asking for more brings no more digits.
std::string RandomHex(int bytes)
{
    unsigned char random[16] = {};
    for (unsigned char& byte : random)
        byte = static_cast<unsigned char>(QRandomGenerator::system()->bounded(256));
    return ComputerIdFromBytes(random).substr(0, static_cast<std::size_t>(bytes) * 2);
}

// The whole file, or nothing when it cannot be read or is over the limit.
std::optional<std::string> ReadWhole(const QString& path, std::string& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString().toStdString();
        return std::nullopt;
    }
    // Asking for one byte past the limit tells a file exactly at the limit, which passes, from a
    // larger one, without loading the larger one whole.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxPlacesFileBytes) + 1);
    if (static_cast<std::size_t>(bytes.size()) > kMaxPlacesFileBytes) {
        why = "larger than " + std::to_string(kMaxPlacesFileBytes >> 20) + " MiB";
        return std::nullopt;
    }
    return bytes.toStdString();
}

} // namespace

CPlaceSharing::CPlaceSharing(QObject* parent)
    : QObject(parent)
{
    const CCurrentUserRegistryObject registry;
    ReadValue(registry, kComputerId, m_self.id);
    // A stored id that is not well formed is replaced, and the new one stored, before anything
    // uses m_self.
    if (!IsComputerId(m_self.id))
        TakeNewId();
    std::string name;
    ReadValue(registry, kComputerName, name);
    // The stored name comes first, then the host name, then a fixed word, so the name is never
    // empty.
    m_self.name = !name.empty() ? name : QSysInfo::machineHostName().toStdString();
    if (m_self.name.empty())
        m_self.name = "Computer";
    std::string folder;
    ReadValue(registry, kPlacesFolder, folder);
    m_folder = FromBytes(folder);

    connect(&m_watcher, &CFolderWatcher::settled, this, [this] {
        ReadOthers();
        Q_EMIT othersChanged();
    });
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!Reachable())
            return;
        // A write still due goes first: it records the new file's stamp, so the ReadOthers that
        // follows does not need to open this computer's own file.
        if (m_ownUnwritten)
            WriteOwnFile();
        ReadOthers();
        Q_EMIT othersChanged();
    });
    // Needs the id, name and folder set above. The other computers' files are left to ReadOthers,
    // which runs when the watcher settles or when it is called.
    if (IsOn()) {
        ReadOwnFile();
        m_watcher.Watch(m_folder, false);
    }
}

// Everything learned from the old folder is dropped, even when sharing is turned off. The
// generation moves on so that books looked up before are looked up again.
void CPlaceSharing::SetFolder(const QString& folder)
{
    WriteValue(CCurrentUserRegistryObject(), kPlacesFolder, QFile::encodeName(folder).toStdString());
    m_folder = folder;
    m_own.clear();
    m_others.clear();
    ++m_othersGeneration;
    m_othersRead.clear();
    // The default stamp has size -1, which no listed file has, so the next ReadOthers examines
    // this computer's file once.
    m_ownStamp = {};
    // A token kept from the old folder would make IsCopied take this computer's file in the new
    // folder for a copy's.
    m_writeToken.clear();
    m_paused = false;
    m_retry.stop();
    if (IsOn()) {
        // Before ReadOthers, so that the token it compares against is the one in this folder's
        // file.
        ReadOwnFile();
        m_watcher.Watch(m_folder, false);
        ReadOthers();
    } else {
        m_watcher.Stop();
    }
}

void CPlaceSharing::SetComputerName(const QString& name)
{
    WriteValue(CCurrentUserRegistryObject(), kComputerName, name.toStdString());
    const std::string chosen = !name.isEmpty() ? name.toStdString() : QSysInfo::machineHostName().toStdString();
    if (chosen.empty() || chosen == m_self.name)
        return;
    // The file goes by the name: the old one is left to its last places, which stay valid.
    m_self.name = chosen;
    // The lines are kept formatted between writes, so each is made again along with its place.
    for (auto& [key, own] : m_own) {
        own.place.computerName = m_self.name;
        own.line = FormatPlaceLine(own.place);
    }
    if (IsOn())
        WriteOwnFile();
}

// Changes memory and the registry only; writing the file under the new id is left to the caller.
void CPlaceSharing::TakeNewId()
{
    m_self.id = RandomHex(16);
    WriteValue(CCurrentUserRegistryObject(), kComputerId, m_self.id);
    for (auto& [key, own] : m_own)
        own.place.computerId = m_self.id;
    m_othersRead.clear(); // a file under the old id is another computer's now
    ++m_othersGeneration; // the id breaks ties between places of the same time
}

// Worked out from the folder and m_self as they are now, so a path kept from before a change of
// either is out of date.
QString CPlaceSharing::OwnFilePath() const
{
    return m_folder + QLatin1Char('/') + FromBytes(PlacesFileName(m_self));
}

// A folder that can be read but not written counts as unreachable too. The exchanges act only on a
// change of state: the warning, the signal and the timer start come once per pause, and the watch
// is renewed once on return.
bool CPlaceSharing::Reachable()
{
    const QFileInfo folder(m_folder);
    if (folder.isDir() && folder.isWritable()) {
        if (std::exchange(m_paused, false)) {
            m_retry.stop();
            m_watcher.Watch(m_folder, false);
        }
        return true;
    }
    if (!std::exchange(m_paused, true)) {
        qWarning("Sharing places paused: the folder %s cannot be reached", qPrintable(m_folder));
        m_retry.start();
        Q_EMIT paused(QStringLiteral("The folder where your place is shared with other computers cannot be reached:\n")
                      + m_folder + QStringLiteral("\n\nSharing pauses until it is back; nothing is lost."));
    }
    return false;
}

// Fills m_own from the last write, so that the next one keeps books that nobody has shared in this
// run. A file that is missing, unreadable or of another id changes nothing.
void CPlaceSharing::ReadOwnFile()
{
    std::string why;
    const std::optional<std::string> content = ReadWhole(OwnFilePath(), why);
    std::optional<PlacesFile> file = content ? ParsePlacesFile(*content, why) : std::nullopt;
    if (!file || file->computerId != m_self.id)
        return;
    m_writeToken = file->writeToken;
    for (SharedPlace& place : file->places) {
        // The key before the place moves: an assignment's right side comes first.
        OwnPlace& own = m_own[PlaceKey(place)];
        // Formatted before the move below, which may leave the place's strings empty.
        own.line = FormatPlaceLine(place);
        own.place = std::move(place);
    }
}

void CPlaceSharing::ReadOthers()
{
    if (!IsOn() || !Reachable())
        return;
    const QString ownName = FromBytes(PlacesFileName(m_self));
    QFileInfoList others;
    std::map<std::string, FileStamp> stamps;
    bool copied = false;
    for (const QFileInfo& entry : QDir(m_folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        const FileStamp stamp{entry.size(), entry.lastModified().toMSecsSinceEpoch(),
                              entry.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()};
        if (entry.fileName() == ownName) {
            // Read only when something other than this computer changed it since.
            if (stamp != m_ownStamp) {
                copied = IsCopied(entry);
                // Remembered whatever IsCopied found, so one version of the file is examined once.
                m_ownStamp = stamp;
            }
        } else if (IsPlacesFileName(QFile::encodeName(entry.fileName()).toStdString())) {
            others.push_back(entry);
            stamps.emplace(QFile::encodeName(entry.fileName()).toStdString(), stamp);
        }
    }
    // A refill finds the other files as they were: their places are those merged last time.
    if (stamps != m_othersRead) {
        m_others.clear();
        ++m_othersGeneration;
        for (const QFileInfo& entry : others)
            MergeOtherFile(entry, copied);
        m_othersRead = std::move(stamps);
    }
    // Comes last because TakeNewId empties m_othersRead, which the assignment above would fill
    // again; the next ReadOthers then merges under the new id.
    if (copied) {
        qWarning("This computer's id is in use by a copy of its settings: taking a new one");
        TakeNewId();
        WriteOwnFile();
    }
}

std::optional<PlacesFile> CPlaceSharing::ReadPlacesFile(const QFileInfo& entry, bool quiet)
{
    const std::string name = QFile::encodeName(entry.fileName()).toStdString();
    std::string why;
    const std::optional<std::string> content = ReadWhole(entry.filePath(), why);
    std::optional<PlacesFile> file = content ? ParsePlacesFile(*content, why) : std::nullopt;
    // The insertion happens on quiet and successful reads too; a second read of the same name,
    // size and modification second logs nothing.
    const bool reported = !m_reported
                               .insert(name + " " + std::to_string(entry.size()) + " "
                                       + std::to_string(entry.lastModified().toSecsSinceEpoch()))
                               .second;
    if (quiet || reported)
        return file;
    if (!file)
        qWarning("Ignoring the places file %s: %s", qPrintable(entry.fileName()), why.c_str());
    else if (file->refusedLines != 0)
        qWarning("Ignoring %zu lines of the places file %s", file->refusedLines, qPrintable(entry.fileName()));
    return file;
}

// While no token is known, because nothing has been read or written yet, the answer is false.
bool CPlaceSharing::IsCopied(const QFileInfo& ownFile)
{
    // This computer's id with another write's token: its settings were copied to another
    // computer, which now writes under the same id.
    const std::optional<PlacesFile> file = ReadPlacesFile(ownFile, true);
    return file && file->computerId == m_self.id && !m_writeToken.empty() && file->writeToken != m_writeToken;
}

std::size_t CPlaceSharing::PlaceKeyHash::operator()(std::string_view key) const
{
    return HashBytes(kHashStart, key);
}

// Has to equal the hash of the joined key, or the lookup searches the wrong bucket: "A", the
// separator and "b.epub" hash in turn as "A\b.epub" does.
std::size_t CPlaceSharing::PlaceKeyHash::operator()(const PlaceKeyParts& key) const
{
    return HashBytes(HashBytes(HashBytes(kHashStart, key.volume), {&kKeySeparator, 1}), key.file);
}

// The size test comes first: it keeps the index in range and leaves no gap between the parts. For
// "ab" and "c.epub" the key must have 2 + 1 + 6 = 9 characters; without that, "ab\x\c.epub" would
// match as well.
bool CPlaceSharing::PlaceKeyEqual::operator()(std::string_view key, const PlaceKeyParts& parts) const
{
    return key.size() == parts.volume.size() + 1 + parts.file.size() && key.starts_with(parts.volume)
           && key[parts.volume.size()] == kKeySeparator && key.ends_with(parts.file);
}

// The pointer is good until ReadOthers merges again or SetFolder clears the map, so it should not
// be kept across either.
const SharedPlace* CPlaceSharing::OtherPlace(std::string_view volume, std::string_view file) const
{
    const auto found = m_others.find(PlaceKeyParts{volume, file});
    return found != m_others.end() ? &found->second : nullptr;
}

// Sets copied but never clears it, so one such file is enough for the whole pass.
void CPlaceSharing::MergeOtherFile(const QFileInfo& entry, bool& copied)
{
    std::optional<PlacesFile> file = ReadPlacesFile(entry, false);
    if (!file)
        return;
    // This computer's id in a file of another name: a copy of its settings writes there.
    if (file->computerId == m_self.id) {
        copied = true;
        return;
    }
    for (SharedPlace& place : file->places) {
        const std::string key = PlaceKey(place);
        const auto known = m_others.find(key);
        if (known == m_others.end())
            m_others.emplace(key, std::move(place));
        else if (IsNewer(place, known->second))
            known->second = std::move(place);
    }
}

void CPlaceSharing::Share(const std::vector<SharedPlace>& places)
{
    if (!IsOn())
        return;
    bool changed = false;
    for (const SharedPlace& place : places) {
        // A book not seen before gets an entry with an empty line, which the test below takes as
        // changed. Volume and file are not compared, being the key itself.
        OwnPlace& own = m_own[PlaceKey(place)];
        const SharedPlace& known = own.place;
        if (own.line.empty() || known.progress != place.progress || known.anchor != place.anchor
            || known.textSize != place.textSize || known.changedUtc != place.changedUtc
            || known.computerName != place.computerName || known.computerId != place.computerId) {
            own = {place, FormatPlaceLine(place)};
            changed = true;
        }
    }
    // A write that failed or was put off is tried again here, even when no place changed.
    if (changed || m_ownUnwritten)
        WriteOwnFile();
}

// On failure the old stamp and token stay, matching the file still in the folder, and the write
// remains due for the next Share or for the folder's return.
void CPlaceSharing::WriteOwnFile()
{
    if (!Reachable()) {
        m_ownUnwritten = true;
        return;
    }
    // New for each write, so that IsCopied can tell this computer's last write from another's
    // under the same id.
    const std::string token = RandomHex(8);
    std::size_t size = 0;
    for (const auto& [key, own] : m_own)
        size += own.line.size();
    std::string content = FormatPlacesHeader(m_self, token);
    content.reserve(content.size() + size);
    for (const auto& [key, own] : m_own)
        content += own.line;
    // Written to a new file that replaces the old one whole: a sync engine never sees half a file.
    const QString path = OwnFilePath();
    if (!ReplaceFileContentUnflushed(QFile::encodeName(path).toStdString(), content)) {
        qWarning("This computer's places file cannot be written: %s", std::strerror(errno));
        m_ownUnwritten = true;
        return;
    }
    // The stamp is taken from the file just put in place, so the watcher's report of this very
    // write does not lead ReadOthers to read it back.
    const QFileInfo written(path);
    m_ownStamp = {written.size(), written.lastModified().toMSecsSinceEpoch(),
                  written.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()};
    m_writeToken = token;
    m_ownUnwritten = false;
}
