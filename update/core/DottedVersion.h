#pragma once
// Version numbers written as one to four decimal numbers separated by dots ("1.46",
// "1.0.5.2"), as the vendor's server and the program's own file version give them.

#include <string>
#include <string_view>

// Compares two dotted versions component by component, missing components counting as 0
// (2.1 equals 2.1.0.0). Empty pieces are skipped, so a leading, trailing or doubled dot adds
// nothing. Returns 1 when first is greater, 0 when equal, -1 when smaller; -21 when first is
// malformed (no piece, a fifth piece, or a character other than 0..9), -22 when second is.
// The first text is judged before the second.
int CompareDottedVersions(std::string_view first, std::string_view second);

// True when every character is 0..9; an empty text counts as digits.
bool ConsistsOfDigits(std::string_view text);

// A file version's text: all four numbers when the last two are not both 0, else the first
// two ("1.46"), else empty (version 0.0.0.0 counts as none).
std::string FileVersionText(unsigned a, unsigned b, unsigned c, unsigned d);

// The first five characters of a version text: what the user is shown of it.
std::string FirstFive(std::string_view versionText);
