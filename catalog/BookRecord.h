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

#include "catalog/ReadingState.h"

// What a file name says about its book.
struct BookName {
    std::string author;
    std::string title;
    bool hasExtension = false; // the name has a "." somewhere
};

// "Author - Title.ext": split at the first " - " when the name has one (so hyphenated
// authors stay whole), else at the first "-"; a name without a dash gives its stem as
// both author and title.
BookName SplitBookFileName(std::string_view fileName);

// A name as the windows show it (UTF-8 in, UTF-8 out; bytes that are not UTF-8 are left for
// the window to replace): control characters and line breaks become their visible symbols
// (a line feed U+240A), so that a row stays one line high, and the bidirectional controls
// (U+202A to U+202E, U+2066 to U+2069) become U+FFFD, so that a name cannot reorder what
// is read ("Invoice" U+202E "fdp" is not shown as "Invoicepdf").
std::string ShownName(std::string_view name);

// A volume or file name can name a registry key only without a backslash (the key path
// separator) and within the key component length.
bool IsStorableKeyComponent(std::string_view name);

class CBookRecord {
public:
    static constexpr Rect kUnplacedWindow = kWindowRect.fallback;

    // Reads the book's stored state, when it has one.
    CBookRecord(std::string volume, std::string fileName);
    CBookRecord(const CBookRecord&) = delete;
    CBookRecord& operator=(const CBookRecord&) = delete;

    std::string GetAuthor() const { return m_strAuthor; }
    std::string GetTitle() const { return m_strTitle; }
    std::string GetFileName() const { return m_strFileName; }
    std::string GetVolume() const { return m_strVolume; }
    // A book is listed when its name has an extension or its key holds a stored state.
    bool IsValid() const { return m_bValid; }

    const ReadingState& State() const { return m_state; }
    // The book's state from now on, as the library shows it; StoreReadingStates stores it.
    void SetState(const ReadingState& state) { m_state = state; }

    BookStatus GetStatus() const { return StatusOf(m_state.progress); }
    std::string GetStatusText() const { return StatusText(m_state.progress); }
    std::int32_t GetDisplayPercent() const { return DisplayPercent(m_state.progress); }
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
};

// Stores the state of every book among books whose key does not hold it yet, all in one
// transaction: they all land, or none does and each is tried again at the next call. True
// when every such state is stored (and when there is none).
bool StoreReadingStates(const std::vector<std::unique_ptr<CBookRecord>>& books);
