#include "library/PlaceSharing.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSysInfo>

#include <utility>

#include "registry/ProgramValues.h"
#include "registry/Registry.h"

namespace {

constexpr int kRetryMs = 5000;

std::string PlaceKey(const SharedPlace& place)
{
    return place.volume + "\\" + place.file;
}

QString FromBytes(const std::string& text)
{
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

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
    if (!IsComputerId(m_self.id))
        TakeNewId();
    std::string name;
    ReadValue(registry, kComputerName, name);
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
        if (m_ownUnwritten)
            WriteOwnFile();
        ReadOthers();
        Q_EMIT othersChanged();
    });
    if (IsOn()) {
        ReadOwnFile();
        m_watcher.Watch(m_folder, false);
    }
}

void CPlaceSharing::SetFolder(const QString& folder)
{
    WriteValue(CCurrentUserRegistryObject(), kPlacesFolder, QFile::encodeName(folder).toStdString());
    m_folder = folder;
    m_own.clear();
    m_others.clear();
    m_writeToken.clear();
    m_paused = false;
    m_retry.stop();
    if (IsOn()) {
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
    for (auto& [key, place] : m_own)
        place.computerName = m_self.name;
    if (IsOn())
        WriteOwnFile();
}

void CPlaceSharing::TakeNewId()
{
    m_self.id = RandomHex(16);
    WriteValue(CCurrentUserRegistryObject(), kComputerId, m_self.id);
    for (auto& [key, place] : m_own)
        place.computerId = m_self.id;
}

QString CPlaceSharing::OwnFilePath() const
{
    return m_folder + QLatin1Char('/') + FromBytes(PlacesFileName(m_self));
}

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

void CPlaceSharing::ReadOwnFile()
{
    std::string why;
    const std::optional<std::string> content = ReadWhole(OwnFilePath(), why);
    std::optional<PlacesFile> file = content ? ParsePlacesFile(*content, why) : std::nullopt;
    if (!file || file->computerId != m_self.id)
        return;
    m_writeToken = file->writeToken;
    for (SharedPlace& place : file->places)
        m_own[PlaceKey(place)] = std::move(place);
}

void CPlaceSharing::ReadOthers()
{
    if (!IsOn() || !Reachable())
        return;
    m_others.clear();
    const QString ownName = FromBytes(PlacesFileName(m_self));
    bool copied = false;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const std::string name = QFile::encodeName(entry.fileName()).toStdString();
        const bool own = entry.fileName() == ownName;
        if (!own && !IsPlacesFileName(name))
            continue;
        std::string why;
        const std::optional<std::string> content = ReadWhole(entry.filePath(), why);
        std::optional<PlacesFile> file = content ? ParsePlacesFile(*content, why) : std::nullopt;
        const bool reported = !m_reported
                                   .insert(name + " " + std::to_string(entry.size()) + " "
                                           + std::to_string(entry.lastModified().toSecsSinceEpoch()))
                                   .second;
        if (!file) {
            if (!own && !reported)
                qWarning("Ignoring the places file %s: %s", qPrintable(entry.fileName()), why.c_str());
            continue;
        }
        if (file->refusedLines != 0 && !reported)
            qWarning("Ignoring %zu lines of the places file %s", file->refusedLines, qPrintable(entry.fileName()));
        // This computer's id in a file it did not write: its settings were copied to another
        // computer, which now writes under the same id.
        if (file->computerId == m_self.id) {
            copied = copied || !own || (!m_writeToken.empty() && file->writeToken != m_writeToken);
            continue;
        }
        if (own)
            continue;
        for (SharedPlace& place : file->places) {
            const std::string key = PlaceKey(place);
            const auto known = m_others.find(key);
            if (known == m_others.end())
                m_others.emplace(key, std::move(place));
            else if (IsNewer(place, known->second))
                known->second = std::move(place);
        }
    }
    if (copied) {
        qWarning("This computer's id is in use by a copy of its settings: taking a new one");
        TakeNewId();
        WriteOwnFile();
    }
}

void CPlaceSharing::Share(const std::vector<SharedPlace>& places)
{
    if (!IsOn())
        return;
    bool changed = false;
    for (const SharedPlace& place : places) {
        SharedPlace& known = m_own[PlaceKey(place)];
        if (known.progress != place.progress || known.anchor != place.anchor || known.textSize != place.textSize
            || known.changedUtc != place.changedUtc || known.computerName != place.computerName
            || known.computerId != place.computerId) {
            known = place;
            changed = true;
        }
    }
    if (changed || m_ownUnwritten)
        WriteOwnFile();
}

void CPlaceSharing::WriteOwnFile()
{
    if (!Reachable()) {
        m_ownUnwritten = true;
        return;
    }
    std::vector<SharedPlace> places;
    places.reserve(m_own.size());
    for (const auto& [key, place] : m_own)
        places.push_back(place);
    const std::string token = RandomHex(8);
    const std::string content = FormatPlacesFile(m_self, token, places);
    // Written to a new file that replaces the old one whole: a sync engine never sees half a file.
    QSaveFile file(OwnFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())
        || !file.commit()) {
        qWarning("This computer's places file cannot be written: %s", qPrintable(file.errorString()));
        m_ownUnwritten = true;
        return;
    }
    m_writeToken = token;
    m_ownUnwritten = false;
}
