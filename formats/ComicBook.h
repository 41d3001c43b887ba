#pragma once
// A comic book archive (CBZ, CBT, CB7, CBR) as one page: its pictures one under the other at
// the reader's width, in the natural order of their names, served from the archive.

#include "formats/ArchiveBook.h"

#include <string>
#include <string_view>
#include <vector>

// Names compared as a person orders them: runs of digits by their value ("page2" before
// "page10"), letters with ASCII case ignored, and the bytes themselves last.
bool NaturalLess(std::string_view a, std::string_view b);

// The archive's pictures that can be shown (sized when listed, none too large), in the
// natural order of their names.
std::vector<const ArchiveEntry*> ComicPages(const std::vector<ArchiveEntry>& entries);

// The document: each page's picture (served at BookPath::PicturePath of its number) at the
// width of the window times the text size that the reader sets as --fx-zoom, its height
// kept from the picture's own size before it loads.
std::string BuildComicDocument(const std::vector<const ArchiveEntry*>& pages, std::string_view title);
