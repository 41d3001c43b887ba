#pragma once
// What the book list shows for a record and how it orders records.

#include <string>
#include <string_view>

class CBookRecord;

enum BookColumn { kTitleColumn,
                  kAuthorColumn,
                  kStatusColumn,
                  kPercentColumn,
                  kProgressColumn,
                  kBookColumnCount };

// The author's sort key: the last word (after the last space), so authors sort by surname.
std::string_view AuthorSortKey(std::string_view author);

// Unread 0, Reading 1, Finished 2.
int StatusRank(const CBookRecord& book);

// Negative when a goes before b in the list sorted by column, positive when after, zero
// when their keys are equal. Titles and authors compare byte-wise (upper case before
// lower case); a column without a key compares every pair equal.
int CompareBooks(const CBookRecord& a, const CBookRecord& b, int column, bool ascending);

// The "%" cell: the percentage once a book is under way (reading and past 0, or finished),
// otherwise a single space so that the cell looks empty.
std::string ListPercentText(const CBookRecord& book);

// The progress bar's value from the "%" cell: the number at its start after any spaces
// (0 when there is none, so a negative percentage shows an empty bar), at most 100.
int ProgressBarValue(std::string_view percentText);
