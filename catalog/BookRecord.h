#pragma once
// One book file: author and title from its name, and its reading state, which lives in
// the registry under the program key's "Books" key. A record reads its state when made;
// a new state is given to it and stored by StoreReadingStates, and by nothing else.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/BookName.h"
#include "catalog/ReadingState.h"
#include "catalog/SharedPlaces.h"

class CBookRecord {
public:
    static constexpr Rect kUnplacedWindow = kWindowRect.fallback;

    // Reads the book's stored state, when it has one.
    CBookRecord(std::string volume, std::string fileName);
    CBookRecord(const CBookRecord&) = delete;
    CBookRecord& operator=(const CBookRecord&) = delete;

    const std::string& GetAuthor() const { return m_strAuthor; }
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetFileName() const { return m_strFileName; }
    const std::string& GetVolume() const { return m_strVolume; }
    // A book is listed when its name has an extension or its key holds a stored state.
    bool IsValid() const { return m_bValid; }

    const ReadingState& State() const { return m_state; }
    // The book's state from now on, as the library shows it; StoreReadingStates stores it.
    void SetState(const ReadingState& state) { m_state = state; }

    // A state worth sharing with other computers: stored here, and read or changed at least once.
    bool HasPlaceToShare() const;
    // This book's state as this computer shares it with the others.
    SharedPlace SharedState(const ComputerIdentity& self) const;
    // Another computer's state for this book that is newer than this computer's by the merge
    // rule; nothing when there is none. What the list shows, the library sets.
    const std::optional<SharedPlace>& NewerElsewhere() const { return m_newerElsewhere; }
    void SetNewerElsewhere(std::optional<SharedPlace> place) { m_newerElsewhere = std::move(place); }
    // The progress the list shows: the newer elsewhere when there is one, else this computer's.
    const ReadingProgress& ShownProgress() const;

    BookStatus GetStatus() const { return StatusOf(ShownProgress()); }
    std::string GetStatusText() const { return StatusText(ShownProgress()); }
    std::int32_t GetDisplayPercent() const { return DisplayPercent(ShownProgress()); }
    std::string GetPercentText() const;
    // Volume + "\" + file name: the book's key below the program key's "Books" key.
    std::string GetRelativePath() const;
    // Volume + "/" + file name: the book file below the Books folder.
    std::string GetRelativeFilePath() const;
    // False for a name that cannot be a registry key: such a book is listed, but its
    // state is neither read nor stored.
    bool CanStoreState() const;
    // The book's key held a stored state ("Version" above 0) when the record was made.
    bool HasStoredState() const { return m_bStoredStateRead; }
    // The book's key does not hold State() yet: a book listed for the first time, a state
    // given since the last store, or one whose write did not land.
    bool NeedsStoring() const;

private:
    friend bool StoreReadingStates(const std::vector<std::unique_ptr<CBookRecord>>& books);
    void Load();
    // Adds the whole state to the write transaction open on the user root; false when it
    // could not be written.
    bool Write() const;
    std::string KeyPath() const;

    std::string m_strAuthor;
    std::string m_strTitle;
    std::string m_strFileName;
    std::string m_strVolume;
    bool m_bValid = false;
    bool m_bStoredStateRead = false;
    ReadingState m_state;
    // The state the book's key holds, as this record last read or wrote it; nothing when
    // the key holds none, or when a write of it did not land.
    std::optional<ReadingState> m_stored;
    std::optional<SharedPlace> m_newerElsewhere;
};

// Stores the state of every book among books whose key does not hold it yet, all in one
// transaction: they all land, or none does and each is tried again at the next call. True
// when every such state is stored (and when there is none).
bool StoreReadingStates(const std::vector<std::unique_ptr<CBookRecord>>& books);
