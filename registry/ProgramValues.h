#pragma once
// Every value the program keeps in the registry, declared once: the name it is stored under,
// the key it lives in, its type, the default a read gives when nothing usable is stored, and
// the code that owns it. Windows and core modules read and write a value through its entry
// here, never through a name of their own, so each name is spelt in one place and every reader
// of a value falls back to the same default.
//
// Names are kept exactly as existing hives hold them, odd spellings included: renaming one
// would silently drop that setting for every user who has it stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "registry/Registry.h"

// The key a value lives in: the program key itself, or one book's key below it
// (program key + "\Books\" + volume + "\" + file name).
enum class ValueKey { Program,
                      Book };

// The type of a value follows from T: std::int32_t is a REG_DWORD, std::string_view a REG_SZ
// (stored with its terminating NUL), Rect four REG_DWORDs (name + ".X", ".Y", ".CX", ".CY"),
// BinaryData a REG_BINARY whose bytes only its owner reads.
struct BinaryData { };

template <ValueKey Key, class T>
struct StoredValue {
    std::string_view name; // exactly as stored
    T fallback; // what a read gives when the value is missing or unreadable
    std::string_view owner; // the code that reads and writes it
};

template <class T>
using ProgramValue = StoredValue<ValueKey::Program, T>;
template <class T>
using BookValue = StoredValue<ValueKey::Book, T>;

// The library window's options (the Options menu).
inline constexpr ProgramValue<std::int32_t> kAutoStart{"AutoStart", 0, "CLibraryOptions"};
inline constexpr ProgramValue<std::int32_t> kAutoRead{"AutoRead", 0, "CLibraryOptions"};
inline constexpr ProgramValue<std::int32_t> kSysTray{"SysTray", 0, "CLibraryOptions"};
inline constexpr ProgramValue<std::int32_t> kWindowOnTop{"WindowOnTop", 0, "CLibraryOptions"};
// The library window and its book list.
inline constexpr ProgramValue<std::int32_t> kBookSortNdx{"BookSortNdx", 0, "CFolionexDlg"};
// The list's selected column, stored as "BookNdx" (not a book's index). Written only;
// nothing reads it back.
inline constexpr ProgramValue<std::int32_t> kBookSortColumn{"BookNdx", 0, "CFolionexDlg"};
inline constexpr ProgramValue<std::int32_t> kSortCol{"SortCol", 0, "CListCtrlEx"};
inline constexpr ProgramValue<std::int32_t> kSortAscending{"SortAscending", 0, "CListCtrlEx"};
inline constexpr ProgramValue<std::int32_t> kBalloonCount{"BalloonCount", 0, "SendToTray"};
// The 44-byte window placement record of the last window saved (library or reader); nothing
// stored leaves the window where it is.
inline constexpr ProgramValue<BinaryData> kFrameSet{"FrameSet", {}, "PersistFramePlacement"};
// The reader's button strip hidden, for every book.
inline constexpr ProgramValue<std::int32_t> kHideTb{"HideTb", 0, "CHTMLdlg"};
// The reader's colour scheme for every book: 0 Day, 1 Sepia, 2 Night (ColourScheme).
inline constexpr ProgramValue<std::int32_t> kColourScheme{"ColourScheme", 0, "CHTMLdlg"};
// The vendor's web server (updates, the About box's links) and support address; an empty text
// counts as nothing stored. Set by the user or a test, never written by the program.
inline constexpr ProgramValue<std::string_view> kVendorSite{"VendorSite", "https://www.quorvane.example",
                                                            "VendorSite"};
inline constexpr ProgramValue<std::string_view> kSupportMail{"SupportMail", "support@quorvane.example",
                                                             "SupportMail"};

// Sharing places with other computers: the folder a sync engine replicates (none: off), and
// this computer's id (made once) and name (none: the host name).
inline constexpr ProgramValue<std::string_view> kPlacesFolder{"PlacesFolder", "", "CPlaceSharing"};
inline constexpr ProgramValue<std::string_view> kComputerId{"ComputerId", "", "CPlaceSharing"};
inline constexpr ProgramValue<std::string_view> kComputerName{"ComputerName", "", "CPlaceSharing"};

// A book's reading state, in its key below "Books". Author and title are written for people
// reading the hive; the program takes them from the file name and never reads them back.
inline constexpr BookValue<std::string_view> kBookAuthor{"Author", "", "CBookRecord"};
inline constexpr BookValue<std::string_view> kBookTitle{"Book Title", "", "CBookRecord"};
inline constexpr BookValue<std::int32_t> kIsReading{"IsReading", 0, "CBookRecord"};
inline constexpr BookValue<std::int32_t> kPercentComplete{"Percentage Complete", 0, "CBookRecord"};
// Written as 1; a stored value of 0 or less (or none) means the rest of the key is not read.
inline constexpr BookValue<std::int32_t> kBookVersion{"Version", -1, "CBookRecord"};
inline constexpr BookValue<std::int32_t> kBookMarkCurrent{"BookMarkCurrent", 0, "CBookRecord"};
// -1 everywhere: the reader window was never placed.
inline constexpr BookValue<Rect> kWindowRect{"WindowRect", {-1, -1, -1, -1}, "CBookRecord"};
inline constexpr BookValue<std::int32_t> kFontSize{"FontSize", 2, "CBookRecord"};
// Stored as "ScollTime" in every hive: keep that spelling, do not correct it to "ScrollTime".
inline constexpr BookValue<std::int32_t> kScrollTime{"ScollTime", 287, "CBookRecord"};
inline constexpr BookValue<std::int32_t> kFullScreen{"FullScreen", 0, "CBookRecord"};
// Where the first visible line stands in the book's content, in the reader's own words, and
// the width in pixels of the content that BookMarkCurrent was taken at. Keys written before
// they existed read as no anchor and an unknown width (0).
inline constexpr BookValue<std::string_view> kContentAnchor{"ContentAnchor", "", "CBookRecord"};
inline constexpr BookValue<std::int32_t> kOffsetWidth{"OffsetWidth", 0, "CBookRecord"};
// When the state was last changed on this computer ("2026-12-18T21:40:05Z", UTC; none: long
// ago), and the other computer's place the user chose not to continue from ("<id> <time>").
inline constexpr BookValue<std::string_view> kStateTime{"StateTime", "", "CBookRecord"};
inline constexpr BookValue<std::string_view> kDeclinedPlace{"DeclinedPlace", "", "CBookRecord"};

// Every value above, for listings and tests; a new value is declared above and listed here.
using AnyStoredValue = std::variant<const ProgramValue<std::int32_t>*, const ProgramValue<std::string_view>*,
                                    const ProgramValue<BinaryData>*, const BookValue<std::int32_t>*,
                                    const BookValue<std::string_view>*, const BookValue<Rect>*>;
inline constexpr AnyStoredValue kProgramValues[] = {
    &kAutoStart,
    &kAutoRead,
    &kSysTray,
    &kWindowOnTop,
    &kBookSortNdx,
    &kBookSortColumn,
    &kSortCol,
    &kSortAscending,
    &kBalloonCount,
    &kFrameSet,
    &kHideTb,
    &kColourScheme,
    &kVendorSite,
    &kSupportMail,
    &kPlacesFolder,
    &kComputerId,
    &kComputerName,
    &kBookAuthor,
    &kBookTitle,
    &kIsReading,
    &kPercentComplete,
    &kBookVersion,
    &kBookMarkCurrent,
    &kWindowRect,
    &kFontSize,
    &kScrollTime,
    &kFullScreen,
    &kContentAnchor,
    &kOffsetWidth,
    &kStateTime,
    &kDeclinedPlace,
};

// One book's key: program key + "\Books\" + relativePath (volume + "\" + file name).
std::string BookKey(std::string_view relativePath);

// Values under the program key, in reg's root. The reads follow RegistryReadDword and
// RegistryReadValue: false only when the key cannot be opened (or, for a text, the value is not
// text), with `out` holding the value's default whenever nothing usable was read.
bool ReadValue(const CGenericRegistryObject& reg, const ProgramValue<std::int32_t>& value, std::int32_t& out);
bool ReadValue(const CGenericRegistryObject& reg, const ProgramValue<std::string_view>& value, std::string& out);
bool WriteValue(const CGenericRegistryObject& reg, const ProgramValue<std::int32_t>& value, std::int32_t number);
bool WriteValue(const CGenericRegistryObject& reg, const ProgramValue<std::string_view>& value, std::string_view text);

// Values of a book's key: read from one snapshot of it, written together through one batch.
bool ReadValue(const CRegistrySnapshot& book, const BookValue<std::int32_t>& value, std::int32_t& out);
bool ReadValue(const CRegistrySnapshot& book, const BookValue<Rect>& value, Rect& out);
bool ReadValue(const CRegistrySnapshot& book, const BookValue<std::string_view>& value, std::string& out);
void AddValue(CRegistryBatch& batch, const BookValue<std::int32_t>& value, std::int32_t number);
void AddValue(CRegistryBatch& batch, const BookValue<std::string_view>& value, std::string_view text);
void AddValue(CRegistryBatch& batch, const BookValue<Rect>& value, const Rect& rc);

// One line of the table in words, as folionex-reg lists it: the key in the tool's own syntax
// (HKCU\...), the type as a .reg file names it, the default as a read gives it.
struct ValueDescription {
    std::string name;
    std::string key;
    std::string type;
    std::string fallback;
    std::string owner;
};
std::vector<ValueDescription> DescribeProgramValues();
