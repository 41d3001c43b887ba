/*
 * Turns a volume and file name into a record with a reading state, and writes changed states back
 * to the registry. The constructor takes author and title from the file name, then lets the book's
 * key fill m_state. m_stored keeps a copy of what the key holds, and the difference between the
 * two decides what StoreReadingStates writes. After the commit that function brings m_stored up to
 * date, so an unchanged book costs no write at the next call.
 */
#include "catalog/BookRecord.h"

#include <algorithm>
#include <utility>

#include "catalog/SharedPlaces.h"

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
    // Set before the early returns below, so a book whose name cannot be a key, or that has no
    // stored state, can still be listed.
    m_bValid = name.hasExtension;
    if (!CanStoreState())
        return;

    // The key is read once; every value below comes from that one read.
    CRegistrySnapshot key;
    RegistryReadKey(RegRoot::CurrentUser, KeyPath(), key);
    std::int32_t version = -1;
    ReadValue(key, kBookVersion, version);
    // Leaving here keeps the default m_state and an empty m_stored, which makes a valid book due
    // for its first write.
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
    std::string changed;
    ReadValue(key, kStateTime, changed);
    // A time that cannot be parsed becomes 0, which Write stores as an empty string.
    m_state.changedUtc = ParseUtc(changed).value_or(0);
    ReadValue(key, kDeclinedPlace, m_state.declinedPlace);
    m_stored = m_state;
}

bool CBookRecord::NeedsStoring() const
{
    // An empty m_stored differs from every state, so a book without a stored state is due even
    // when its state is all defaults.
    return m_bValid && CanStoreState() && m_stored != m_state;
}

bool CBookRecord::Write() const
{
    CRegistryBatch batch(CCurrentUserRegistryObject(), KeyPath());
    AddValue(batch, kBookAuthor, m_strAuthor);
    AddValue(batch, kBookTitle, m_strTitle);
    AddValue(batch, kIsReading, m_state.progress.isReading);
    AddValue(batch, kPercentComplete, m_state.progress.percent);
    // Load ignores a key whose version is not above 0, so without this value the rest would not be
    // read back.
    AddValue(batch, kBookVersion, 1);
    AddValue(batch, kBookMarkCurrent, m_state.offset);
    AddValue(batch, kWindowRect, m_state.window);
    AddValue(batch, kFontSize, m_state.textSize);
    AddValue(batch, kScrollTime, m_state.scrollTime);
    AddValue(batch, kFullScreen, m_state.fullScreen);
    AddValue(batch, kContentAnchor, m_state.anchor);
    AddValue(batch, kOffsetWidth, m_state.offsetWidth);
    AddValue(batch, kStateTime, m_state.changedUtc != 0 ? FormatUtc(m_state.changedUtc) : std::string());
    AddValue(batch, kDeclinedPlace, m_state.declinedPlace);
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
    // In the store's order of key names (case ignored, as it compares them): each new key
    // then goes in beside the one before, not at a random place of the index.
    std::vector<std::pair<std::string, CBookRecord*>> ordered;
    ordered.reserve(due.size());
    for (CBookRecord* book : due) {
        std::string path = book->KeyPath();
        for (char& c : path)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; // as SQLite folds: ASCII only
        ordered.emplace_back(std::move(path), book);
    }
    std::ranges::sort(ordered, {}, &std::pair<std::string, CBookRecord*>::first);
    for (std::size_t i = 0; i < ordered.size(); ++i)
        due[i] = ordered[i].second;

    // One transaction for all of them: a first listing of many books is many times faster
    // than one each, and a kill leaves each key with its old state or its new one.
    CRegistryWriteScope transaction(RegRoot::CurrentUser);
    bool written = true;
    // Write stands first so that it runs for each book even after an earlier one failed.
    for (const CBookRecord* book : due)
        written = book->Write() && written;
    const bool stored = transaction.Commit() && written;
    // On failure m_stored is emptied for the whole group, including books whose own Write
    // succeeded, so NeedsStoring picks them all again.
    for (CBookRecord* book : due)
        book->m_stored = stored ? std::optional(book->m_state) : std::nullopt;
    return stored;
}

bool CBookRecord::HasPlaceToShare() const
{
    // A state given since the last store is held back until it has been written.
    return m_bValid && CanStoreState() && m_stored == m_state
           && (m_state.changedUtc != 0 || m_state.progress != ReadingProgress{});
}

SharedPlace CBookRecord::SharedState(const ComputerIdentity& self) const
{
    // Shares m_state, not ShownProgress, so a place taken from another computer is not passed on
    // as this one's.
    return {m_strVolume, m_strFileName, m_state.progress, m_state.anchor, m_state.textSize, m_state.changedUtc,
            self.name, self.id};
}

const ReadingProgress& CBookRecord::ShownProgress() const
{
    // The reference points into the record: a later SetState or SetNewerElsewhere can change or
    // invalidate what it refers to.
    return m_newerElsewhere ? m_newerElsewhere->progress : m_state.progress;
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
