#pragma once
// The reader's colour schemes for reading by day or in the evening: the book as it is, on
// warm paper, or light text on a dark page. Each names its page, text and link colours; a
// scheme other than Day sets them over the book's own.

#include <cstdint>
#include <string_view>

#include "controls/core/ColourFunctions.h"

enum class ColourScheme : std::int32_t { Day = 0,
                                         Sepia = 1,
                                         Night = 2 };

struct SchemeColours {
    COLORREF page;
    COLORREF text;
    COLORREF link;
};

SchemeColours ColoursOf(ColourScheme scheme);
// The one after scheme, Night followed by Day again.
ColourScheme NextScheme(ColourScheme scheme);
// A stored number as a scheme: anything unknown is Day.
ColourScheme SchemeFromNumber(std::int32_t number);
std::string_view SchemeName(ColourScheme scheme);

// The contrast ratio of two colours by their relative luminance (1 to 21), as accessibility
// guidelines measure text against its ground.
double ContrastRatio(COLORREF a, COLORREF b);
double RelativeLuminance(COLORREF colour);
