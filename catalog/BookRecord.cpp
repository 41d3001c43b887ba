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
    m_bValid = name.hasExtension;
    if (!CanStoreState())
        return;

    // The key is read once; every value below comes from that one read.
    CRegistrySnapshot key;
    RegistryReadKey(RegRoot::CurrentUser, KeyPath(), key);
    std::int32_t version = -1;
    ReadValue(key, kBookVersion, version);
    if (version <= 0)
        return;

    m_bValid = true;
    m_bStoredStateRead = true;
    ReadValue(key, kIsReading, m_state.progress.isReading);
    ReadValue(key, kPercentComplete, m_state.progress.percent);
    ReadValue(key, kBookMarkCurrent, m_state.offset);
    ReadValue(key, kWindowRect, m_state.window);
    ReadValue(key, kFontSize, m_state.textSize);
    ReadValue(key, kScrollTime, m_state.scrollTime);
    ReadValue(key, kFullScreen, m_state.fullScreen);
    ReadValue(key, kContentAnchor, m_state.anchor);
    ReadValue(key, kOffsetWidth, m_state.offsetWidth);
    m_stored = m_state;
}

bool CBookRecord::NeedsStoring() const
{
    return m_bValid && CanStoreState() && m_stored != m_state;
}

bool CBookRecord::Write() const
{
    CRegistryBatch batch(CCurrentUserRegistryObject(), KeyPath());
    AddValue(batch, kBookAuthor, m_strAuthor);
    AddValue(batch, kBookTitle, m_strTitle);
    AddValue(batch, kIsReading, m_state.progress.isReading);
    AddValue(batch, kPercentComplete, m_state.progress.percent);
    AddValue(batch, kBookVersion, 1);
    AddValue(batch, kBookMarkCurrent, m_state.offset);
    AddValue(batch, kWindowRect, m_state.window);
    AddValue(batch, kFontSize, m_state.textSize);
    AddValue(batch, kScrollTime, m_state.scrollTime);
    AddValue(batch, kFullScreen, m_state.fullScreen);
    AddValue(batch, kContentAnchor, m_state.anchor);
    AddValue(batch, kOffsetWidth, m_state.offsetWidth);
    return batch.Write();
}

bool StoreReadingStates(const std::vector<std::unique_ptr<CBookRecord>>& books)
{
    std::vector<CBookRecord*> due;
    for (const std::unique_ptr<CBookRecord>& book : books) {
        if (book->NeedsStoring())
            due.push_back(book.get());
    }
    if (due.empty())
        return true;

    // One transaction for all of them: a first listing of many books is many times faster
    // than one each, and a kill leaves each key with its old state or its new one.
    CRegistryWriteScope transaction(RegRoot::CurrentUser);
    bool written = true;
    for (const CBookRecord* book : due)
        written = book->Write() && written;
    const bool stored = transaction.Commit() && written;
    for (CBookRecord* book : due)
        book->m_stored = stored ? std::optional(book->m_state) : std::nullopt;
    return stored;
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
