#pragma once
// One book file: author and title from its name, and its reading state, which lives in
// the registry under the program key's "Books" key. A record loads when constructed and
// saves when destroyed, so callers change its fields in place and let it store them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "registry/ProgramValues.h"
#include "registry/Registry.h"

enum class BookStatus { Unread,
                        Reading,
                        Finished };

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

    CBookRecord(std::string volume, std::string fileName);
    ~CBookRecord();
    CBookRecord(const CBookRecord&) = delete;
    CBookRecord& operator=(const CBookRecord&) = delete;

    void Load();
    // True when the book's key holds the record's whole state afterwards: written now, or
    // unchanged since the last save that wrote all of it. False for a record that is not
    // stored (not valid, or a name that cannot be a key) or when a write failed (then none
    // of the state was written).
    bool Save();

    std::string GetAuthor() const { return m_strAuthor; }
    std::string GetTitle() const { return m_strTitle; }
    std::string GetFileName() const { return m_strFileName; }
    std::string GetVolume() const { return m_strVolume; }

    BookStatus GetStatus() const;
    std::string GetStatusText() const;
    std::int32_t GetDisplayPercent() const;
    std::string GetPercentText() const;
    // Volume + "\" + file name: the book's key below the program key's "Books" key.
    std::string GetRelativePath() const;
    // Volume + "/" + file name: the book file below the Books folder.
    std::string GetRelativeFilePath() const;
    // False for a name that cannot be a registry key: such a book is listed, but its
    // state is neither read nor stored.
    bool CanStoreState() const;
    // The last Load() found a stored "Version" above 0 and read the state back.
    bool HasStoredState() const { return m_bStoredStateRead; }
    // The last Save() was part of a write transaction that did not land after all: the next
    // one writes the whole state again.
    void ForgetSave() { m_saved.reset(); }

    std::int32_t m_bIsReading = 0;
    std::int32_t m_nPercentComplete = 0;
    std::int32_t m_nBookMarkCurrent = 0;
    Rect m_rcWindow = kUnplacedWindow;
    std::int32_t m_nFontSize = kFontSize.fallback;
    std::int32_t m_bFullScreen = 0;
    std::int32_t m_nScrollTime = kScrollTime.fallback;
    std::int32_t m_bValid = 0;

private:
    struct StoredFields {
        std::int32_t isReading;
        std::int32_t percentComplete;
        std::int32_t bookMarkCurrent;
        Rect window;
        std::int32_t fontSize;
        std::int32_t fullScreen;
        std::int32_t scrollTime;
        friend bool operator==(const StoredFields&, const StoredFields&) = default;
    };
    StoredFields CurrentFields() const;
    std::string KeyPath() const;

    std::string m_strAuthor;
    std::string m_strTitle;
    std::string m_strFileName;
    std::string m_strVolume;
    CCurrentUserRegistryObject m_registry;
    bool m_bStoredStateRead = false;
    // The state as the last complete save wrote it; nothing before the first one.
    std::optional<StoredFields> m_saved;
};
