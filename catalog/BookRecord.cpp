#include "catalog/BookRecord.h"

#include <utility>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::size_t kMaxKeyComponent = 255;

std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

BookName SplitBookFileName(std::string_view fileName)
{
    std::string_view author;
    std::string_view title;
    const auto lastDot = fileName.rfind('.');

    auto dash = fileName.find(" - ");
    if (dash != std::string_view::npos)
        ++dash; // the dash itself, between its two spaces
    else
        dash = fileName.find('-');

    if (dash != std::string_view::npos) {
        author = fileName.substr(0, dash);
        const std::string_view rest = fileName.substr(dash + 1);
        const auto dot = rest.rfind('.');
        if (dot != std::string_view::npos)
            title = rest.substr(0, dot);
    } else {
        if (lastDot != std::string_view::npos)
            title = fileName.substr(0, lastDot);
        author = title;
    }
    return {Trimmed(author), Trimmed(title), lastDot != std::string_view::npos};
}

std::string ShownName(std::string_view name)
{
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    constexpr std::string_view kNewLineSymbol = "\xE2\x90\xA4"; // U+2424
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const auto next = [&](std::size_t k) { return i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0; };
        if (byte < 0x20 || byte == 0x7F) {
            // U+2400 + the code, U+2421 for DEL.
            const unsigned symbol = byte == 0x7F ? 0x2421 : 0x2400 + byte;
            shown += static_cast<char>(0xE0 | (symbol >> 12));
            shown += static_cast<char>(0x80 | ((symbol >> 6) & 0x3F));
            shown += static_cast<char>(0x80 | (symbol & 0x3F));
        } else if (byte == 0xC2 && next(1) == 0x85) { // NEL
            shown += kNewLineSymbol;
            ++i;
        } else if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) { // LS, PS
            shown += kNewLineSymbol;
            i += 2;
        } else if (byte == 0xE2 && ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) || (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
            shown += kReplacement;
            i += 2;
        } else {
            shown += name[i];
        }
    }
    return shown;
}

bool IsStorableKeyComponent(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxKeyComponent
           && name.find('\\') == std::string_view::npos;
}

CBookRecord::CBookRecord(std::string volume, std::string fileName)
    : m_strFileName(std::move(fileName))
    , m_strVolume(std::move(volume))
{
    Load();
}

CBookRecord::~CBookRecord()
{
    Save();
}

std::string CBookRecord::KeyPath() const
{
    return BookKey(GetRelativePath());
}

bool CBookRecord::CanStoreState() const
{
    return IsStorableKeyComponent(m_strVolume) && IsStorableKeyComponent(m_strFileName);
}

void CBookRecord::Load()
{
    BookName name = SplitBookFileName(m_strFileName);
    m_strAuthor = std::move(name.author);
    m_strTitle = std::move(name.title);
    m_bValid = name.hasExtension ? 1 : 0;
    m_bStoredStateRead = false;
    m_saved.reset();
    if (!CanStoreState())
        return;

    // The key is read once; every value below comes from that one read.
    CRegistrySnapshot key;
    RegistryReadKey(m_registry.RootKey(), KeyPath(), key);
    std::int32_t version = -1;
    ReadValue(key, kBookVersion, version);
    if (version <= 0)
        return;

    m_bValid = 1;
    m_bStoredStateRead = true;
    ReadValue(key, kIsReading, m_bIsReading);
    ReadValue(key, kPercentComplete, m_nPercentComplete);
    ReadValue(key, kBookMarkCurrent, m_nBookMarkCurrent);
    ReadValue(key, kWindowRect, m_rcWindow);
    ReadValue(key, kFontSize, m_nFontSize);
    ReadValue(key, kScrollTime, m_nScrollTime);
    ReadValue(key, kFullScreen, m_bFullScreen);
}

CBookRecord::StoredFields CBookRecord::CurrentFields() const
{
    return {m_bIsReading, m_nPercentComplete, m_nBookMarkCurrent, m_rcWindow, m_nFontSize, m_bFullScreen, m_nScrollTime};
}

bool CBookRecord::Save()
{
    if (!m_bValid || !CanStoreState())
        return false;
    const StoredFields fields = CurrentFields();
    if (m_saved == fields)
        return true;

    // Written as one batch: the whole state lands, or (silently) none of it.
    CRegistryBatch batch(m_registry, KeyPath());
    AddValue(batch, kBookAuthor, m_strAuthor);
    AddValue(batch, kBookTitle, m_strTitle);
    AddValue(batch, kIsReading, m_bIsReading);
    AddValue(batch, kPercentComplete, m_nPercentComplete);
    AddValue(batch, kBookVersion, 1);
    AddValue(batch, kBookMarkCurrent, m_nBookMarkCurrent);
    AddValue(batch, kWindowRect, m_rcWindow);
    AddValue(batch, kFontSize, m_nFontSize);
    AddValue(batch, kScrollTime, m_nScrollTime);
    AddValue(batch, kFullScreen, m_bFullScreen);
    const bool whole = batch.Write();
    m_saved = whole ? std::optional(fields) : std::nullopt;
    return whole;
}

BookStatus CBookRecord::GetStatus() const
{
    if (m_bIsReading != 0)
        return BookStatus::Reading;
    return m_nPercentComplete == 100 ? BookStatus::Finished : BookStatus::Unread;
}

std::string CBookRecord::GetStatusText() const
{
    switch (GetStatus()) {
    case BookStatus::Reading:
        return "Yes";
    case BookStatus::Finished:
        return "Finished";
    case BookStatus::Unread:
        break;
    }
    return "No";
}

std::int32_t CBookRecord::GetDisplayPercent() const
{
    switch (GetStatus()) {
    case BookStatus::Reading:
        return m_nPercentComplete;
    case BookStatus::Finished:
        return 100;
    case BookStatus::Unread:
        break;
    }
    return 0;
}

std::string CBookRecord::GetPercentText() const
{
    return std::to_string(GetDisplayPercent()) + "%";
}

std::string CBookRecord::GetRelativePath() const
{
    return m_strVolume + "\\" + m_strFileName;
}

std::string CBookRecord::GetRelativeFilePath() const
{
    return m_strVolume + "/" + m_strFileName;
}
