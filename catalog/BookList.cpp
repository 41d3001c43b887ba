/*
 * Orders books by a list column and prepares the text and bar value of their progress.
 * CompareBooks gets an ascending result from CompareAscending and flips its sign for descending
 * order.
 */
#include "catalog/BookList.h"

#include <algorithm>
#include <cctype>

#include "catalog/BookRecord.h"

namespace {

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

int Compare(std::string_view a, std::string_view b)
{
    // Reduced to -1, 0 or 1, so that CompareBooks can negate it without overflow.
    return Sign(a.compare(b)); // char_traits<char> compares as unsigned bytes
}

int Compare(int a, int b)
{
    return (a > b) - (a < b);
}

int CompareAscending(const CBookRecord& a, const CBookRecord& b, int column)
{
    switch (column) {
    case kTitleColumn:
        return Compare(a.GetTitle(), b.GetTitle());
    case kAuthorColumn:
        return Compare(AuthorSortKey(a.GetAuthor()), AuthorSortKey(b.GetAuthor()));
    case kStatusColumn:
        // Percent decides only between books of equal rank.
        if (const int byRank = Compare(StatusRank(a), StatusRank(b)))
            return byRank;
        return Compare(a.GetDisplayPercent(), b.GetDisplayPercent());
    case kPercentColumn:
    case kProgressColumn:
        return Compare(a.GetDisplayPercent(), b.GetDisplayPercent());
    default:
        // Books tie on any other column.
        return 0;
    }
}

} // namespace

// "Jane Austen" gives "Austen"; a name without a space is used whole. The result points into the
// argument's text.
std::string_view AuthorSortKey(std::string_view author)
{
    const auto space = author.rfind(' ');
    return space == std::string_view::npos ? author : author.substr(space + 1);
}

int StatusRank(const CBookRecord& book)
{
    switch (book.GetStatus()) {
    case BookStatus::Unread:
        return 0;
    case BookStatus::Reading:
        return 1;
    case BookStatus::Finished:
        break;
    }
    return 2;
}

int CompareBooks(const CBookRecord& a, const CBookRecord& b, int column, bool ascending)
{
    const int order = CompareAscending(a, b, column);
    return ascending ? order : -order;
}

std::string ListPercentText(const CBookRecord& book)
{
    const ReadingProgress& progress = book.ShownProgress();
    // A book being read shows any percent but 0, other books only 100.
    const bool underWay = progress.isReading ? progress.percent != 0 : progress.percent == 100;
    return underWay ? book.GetPercentText() : std::string(" ");
}

// "  45%" gives 45, and blank text 0. "1234" stops at 123 and is cut to 100, so long digit runs
// cannot overflow.
int ProgressBarValue(std::string_view percentText)
{
    const auto start = std::min(percentText.find_first_not_of(' '), percentText.size());
    int value = 0;
    for (const char c : percentText.substr(start)) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > 100)
            break;
        value = value * 10 + (c - '0');
    }
    return std::min(value, 100);
}
