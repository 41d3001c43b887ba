#pragma once
// A book's table of contents as data: titles with their nesting and where each leads. An
// EPUB names it in its navigation document (EPUB 3, a <nav epub:type="toc"> of nested lists)
// or its NCX (EPUB 2, nested navPoints); the reader turns the targets into places of the
// document it shows.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ContentsEntry {
    std::string title; // spaces folded, trimmed
    int depth = 0; // 0 for a top-level entry
    std::string target; // an entry of the book with its "#fragment" ("" for none), or an id
};

// More entries than this are not read: a list of that length serves nobody.
constexpr std::size_t kMaxContentsEntries = 5000;

// The toc <nav> of an EPUB 3 navigation document at navigationPath, targets resolved against
// it; nothing when it is not well-formed or has none.
std::vector<ContentsEntry> ReadNavigationContents(std::string_view navigationXhtml, std::string_view navigationPath);
// The navMap of an EPUB 2 NCX at ncxPath, targets resolved against it.
std::vector<ContentsEntry> ReadNcxContents(std::string_view ncxXml, std::string_view ncxPath);

// The entry being read with the view's top at `top`: the last whose place is at or above a
// line just below the top, so that the entry jumped to counts as read. offsets are the
// entries' places in contents order (not necessarily rising: a book may list them out of
// order); -1 when the top is above every entry.
int CurrentContentsEntry(const std::vector<int>& offsets, int top);
// Where the part being read at `top` ends: the nearest entry's place below the top, or
// `end` when none is below it.
int ContentsPartEnd(const std::vector<int>& offsets, int top, int end);
