#pragma once
// Scripts of ours that the book view runs in a book's page, in a world of their own: the
// colour scheme's style, and the places of the book's contents.

#include <QString>

#include <vector>

#include "controls/core/ColourScheme.h"
#include "formats/BookContents.h"

namespace PageScripts {

// Puts the scheme's style sheet in the page as soon as it has a root element, or replaces
// the one there; Day takes it away. The style sets page, text and link colours over the
// book's own, and leaves pictures, drawings and video as they are.
QString SchemeStyle(ColourScheme scheme);

// Answers the contents as [[title, depth, offset], ...], offsets in the CSS pixels the view
// scrolls by. With entries (their targets ids of the page), the places of those that are in
// the page; without, the page's h1 to h3 headings that show, nested by their level.
QString ContentsPlaces(const std::vector<ContentsEntry>& entries);

} // namespace PageScripts
