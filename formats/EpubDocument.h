#pragma once
// One continuous HTML document from an EPUB's reading order: each spine item's body in a
// section of its own, links between chapters turned into links inside the document, the
// book's pictures and fonts referred to by their path in the zip (served under "/"), each
// chapter's style sheets written into its section and scoped to it, and nothing that runs a
// script.

#include "formats/BookContents.h"
#include "formats/EpubPackage.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Generated documents larger than this are not made: the book is refused instead.
constexpr std::size_t kMaxDocumentBytes = 256u << 20;

// The chapters' trees, all together, may take no more than this while the document is made.
constexpr std::size_t kMaxTreeBytes = 3 * kMaxDocumentBytes;
// What a chapter's tree takes at most, from its text, before it is parsed.
std::size_t EstimatedTreeBytes(std::string_view chapter);

using EntryReader = std::function<std::optional<std::string>(const std::string&)>;

// `read` gives an entry's bytes, or nothing. Spine items that are missing or unreadable are
// left out; a chapter that is not well-formed XML is read as HTML. Nothing when no item of
// the reading order could be shown, or the document or its chapters' trees would be too large.
// Safe to call on any thread. The targets of contents, places in the book, are turned into
// ids of the document; entries that lead nowhere in it are dropped.
std::optional<std::string> BuildEpubDocument(const EpubPackage& package, const EntryReader& read,
                                             std::vector<ContentsEntry>* contents = nullptr);
