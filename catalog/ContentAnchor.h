#pragma once
// Where the first visible line of a book stands in its content, in terms that hold at any
// window width and text size: for a web document, the element the line starts in, how far
// into that element's text, and a little of the text itself to know it again; for a PDF,
// the page and how far down it. Its text form is what a book's state stores: one line of
// printable text (no tab, no line break) of at most kMaxAnchorBytes, which other programs may
// carry verbatim and which may come back damaged or from a later version of this program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalog/ReadingState.h"

inline constexpr std::size_t kMaxAnchorBytes = 300;
// The characters (not bytes) of text an anchor keeps.
inline constexpr std::size_t kAnchorTextChars = 64;
// A path deeper than this is no book's; the text form refuses it.
inline constexpr std::size_t kMaxAnchorDepth = 64;
// How far down its page a PDF anchor lies, in parts of the page's height.
inline constexpr std::int32_t kPageParts = 10000;

struct WebAnchor {
    std::vector<std::uint32_t> path; // the element's position among its parent's child elements, from the body down
    std::string id; // the element's id; empty when it has none
    std::uint32_t offset = 0; // characters into the element's text where the line starts
    std::string text; // up to kAnchorTextChars characters of the element's text from there, spaces collapsed
    bool operator==(const WebAnchor&) const = default;
};

struct PageAnchor {
    std::int32_t page = 0; // from 0
    std::int32_t part = 0; // 0..kPageParts
    bool operator==(const PageAnchor&) const = default;
};

using ContentAnchor = std::variant<WebAnchor, PageAnchor>;

// The text form; the element's text is shortened (and then its id dropped) to keep within
// kMaxAnchorBytes. Empty when even that does not fit: a path too deep to keep.
std::string FormatAnchor(const ContentAnchor& anchor);
// The anchor a text form names; nothing for anything else, whatever its bytes. Fields it does
// not know are passed over, so that a later version may add some.
std::optional<ContentAnchor> ParseAnchor(std::string_view text);

enum class OpeningPlace {
    Offset, // the stored pixel offset: taken at this very width and text size
    Anchor, // the anchored line at the top, the percentage where the book has changed
    Percentage, // nothing but the percentage tells where the book was read
};

// Where a book whose state is stored opens in a view contentWidth pixels wide at the stored
// text size. A state stored before anchors were kept (no anchor, no width) opens at its offset;
// one with a negative offset and no anchor (another computer's) at its percentage.
OpeningPlace PlaceToOpenAt(const ReadingState& state, std::int32_t contentWidth);
