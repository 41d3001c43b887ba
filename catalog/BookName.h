#pragma once
// What a book's file name says: author and title, how the windows show a name, and whether a
// name can name the book's key.

#include <string>
#include <string_view>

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

// A volume and file name read from outside (another computer's file) are taken only when they
// could name a book of a volume here: storable, not "." or "..", without "/" or NUL.
bool IsPlainBookName(std::string_view volume, std::string_view file);
