#include "formats/ComicBook.h"

#include "formats/BookPath.h"
#include "formats/BookText.h"

#include <algorithm>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1 as the run of digits a compares with the run b by value; leading zeros count
// for nothing.
int CompareNumbers(std::string_view a, std::string_view b)
{
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::size_t DigitsEnd(std::string_view text, std::size_t from)
{
    while (from < text.size() && IsDigit(text[from]))
        ++from;
    return from;
}

// The pages stand at the width the reader has (its scroll bar aside), times the text size:
// at the middle size they fill it. Each keeps its shape, and takes its place before it loads.
constexpr char kDocumentStyle[] = "html, body { margin: 0; padding: 0; }\n"
                                  "img.fx-page { display: block; margin: 0 auto; height: auto;"
                                  " width: calc(100% * var(--fx-zoom, 1)); }\n"
                                  "@media print { img.fx-page { width: auto; max-width: 100%; max-height: 100vh;"
                                  " break-inside: avoid; } }\n";

} // namespace

bool NaturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::size_t endA = DigitsEnd(a, i);
            const std::size_t endB = DigitsEnd(b, j);
            if (const int order = CompareNumbers(a.substr(i, endA - i), b.substr(j, endB - j)))
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        const char x = Lower(a[i]);
        const char y = Lower(b[j]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size(); // the shorter is a start of the longer
    return a < b; // equal but for case or leading zeros
}

std::vector<const ArchiveEntry*> ComicPages(const std::vector<ArchiveEntry>& entries)
{
    std::vector<const ArchiveEntry*> pages;
    for (const ArchiveEntry& entry : entries) {
        if (entry.picture)
            pages.push_back(&entry);
    }
    std::stable_sort(pages.begin(), pages.end(),
                     [](const ArchiveEntry* a, const ArchiveEntry* b) { return NaturalLess(a->name, b->name); });
    return pages;
}

std::string BuildComicDocument(const std::vector<const ArchiveEntry*>& pages, std::string_view title)
{
    std::string out;
    // The reader sets the text size on an element that asks for it.
    BookText::AppendDocumentStart(out, title, kDocumentStyle, " data-fx-zoom");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Lazily: only the pages near the view are fetched and drawn.
        out += "<img class=\"fx-page\" alt=\"\" loading=\"lazy\" src=\"/" + BookPath::PicturePath(i) + "\" width=\""
               + std::to_string(pages[i]->picture->width) + "\" height=\"" + std::to_string(pages[i]->picture->height) + "\">\n";
    }
    out += "</body></html>\n";
    return out;
}
