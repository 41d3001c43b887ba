/*
 * Checks how the book list orders its records by column and what its percentage cell and progress
 * bar show. Make builds a real CBookRecord from a file name and a reading state, and the
 * parameterised tests hand it to CompareBooks or ListPercentText. The text of the cell then feeds
 * ProgressBarValue, so the bar depends on how the cell is worded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "tests/support/ScopedConfigHome.h"

namespace {

struct Book {
    std::string fileName;
    std::int32_t reading = 0;
    std::int32_t percent = 0;
};

std::unique_ptr<CBookRecord> Make(const Book& book)
{
    auto record = std::make_unique<CBookRecord>("Vol", book.fileName);
    record->SetState({{book.reading, book.percent}});
    return record;
}

struct CompareCase {
    const char* what;
    int column;
    Book a;
    Book b;
    int ascendingSign;
};

class BookOrder : public ::testing::TestWithParam<CompareCase> {
protected:
    ScopedConfigHome m_home;
};

TEST_P(BookOrder, AscendingAndItsExactReverse)
{
    const CompareCase& c = GetParam();
    const auto a = Make(c.a);
    const auto b = Make(c.b);
    // Only the sign of a comparison is fixed, so its size is reduced to -1, 0 or 1.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(CompareBooks(*a, *b, c.column, true)), c.ascendingSign) << c.what;
    EXPECT_EQ(sign(CompareBooks(*a, *b, c.column, false)), -c.ascendingSign) << c.what;
    // Swapped operands must flip the sign, as sorting needs; a tie stays 0 in all three checks.
    EXPECT_EQ(sign(CompareBooks(*b, *a, c.column, true)), -c.ascendingSign) << c.what;
}

// Text compares as unsigned bytes: 0xC3 is 195 and sorts after z at 122, where a signed char would
// be -61 and sort first. Surnames decide the author column, so Austen comes before Doyle although
// Jane follows Arthur. The percentage column uses the shown figure: an unread book stored at 60
// counts as 0 and comes before one being read at 10.
INSTANTIATE_TEST_SUITE_P(Keys, BookOrder, ::testing::Values(CompareCase{"titles", kTitleColumn, {"X - Emma.htm"}, {"X - Moby Dick.htm"}, -1}, CompareCase{"upper case before lower case", kTitleColumn, {"X - Zebra.htm"}, {"X - apple.htm"}, -1}, CompareCase{"bytes compare unsigned", kTitleColumn, {"X - \xc3\x89mile.htm"}, {"X - zoo.htm"}, 1}, CompareCase{"equal titles", kTitleColumn, {"A - Emma.htm"}, {"B - Emma.pdf"}, 0}, CompareCase{"authors by surname", kAuthorColumn, {"Jane Austen - Emma.htm"}, {"Arthur Conan Doyle - Sign.htm"}, -1}, CompareCase{"one-word author", kAuthorColumn, {"Plato - Republic.htm"}, {"Jane Austen - Emma.htm"}, 1}, CompareCase{"lower-case surname last", kAuthorColumn, {"mary shelley - F.htm"}, {"Zadie Smith - W.htm"}, 1}, CompareCase{"unread before reading at 0", kStatusColumn, {"A.htm", 0, 60}, {"B.htm", 1, 0}, -1}, CompareCase{"reading by percentage", kStatusColumn, {"A.htm", 1, 30}, {"B.htm", 1, 70}, -1}, CompareCase{"reading at 100 before finished", kStatusColumn, {"A.htm", 1, 100}, {"B.htm", 0, 100}, -1}, CompareCase{"percentage shown", kPercentColumn, {"A.htm", 0, 60}, {"B.htm", 1, 10}, -1}, CompareCase{"finished is 100", kPercentColumn, {"A.htm", 1, 99}, {"B.htm", 0, 100}, -1}, CompareCase{"progress column as percentage", kProgressColumn, {"A.htm", 1, 30}, {"B.htm", 1, 20}, 1}, CompareCase{"reading at 100 ties finished", kPercentColumn, {"A.htm", 1, 100}, {"B.htm", 0, 100}, 0}, CompareCase{"no key past the columns", kBookColumnCount, {"A - Z.htm"}, {"B - A.htm"}, 0}));

struct CellCase {
    std::int32_t reading;
    std::int32_t percent;
    std::string cell;
    int bar;
};

class PercentCell : public ::testing::TestWithParam<CellCase> {
protected:
    ScopedConfigHome m_home;
};

TEST_P(PercentCell, ShowsPercentageOnceUnderWayAndFeedsTheBar)
{
    const CellCase& c = GetParam();
    const auto book = Make({"A - B.htm", c.reading, c.percent});
    EXPECT_EQ(ListPercentText(*book), c.cell);
    EXPECT_EQ(ProgressBarValue(ListPercentText(*book)), c.bar);
}

// A book at 0, or unread at 60, shows a space rather than 0%, and the bar reads that as 0. Stored
// values out of range are shown as they are, while the bar is held between 0 and 100: -5 gives 0
// and 250 gives 100.
INSTANTIATE_TEST_SUITE_P(States, PercentCell, ::testing::Values(CellCase{0, 0, " ", 0}, CellCase{1, 0, " ", 0}, CellCase{1, 30, "30%", 30}, CellCase{0, 100, "100%", 100}, CellCase{0, 60, " ", 0}, CellCase{1, -5, "-5%", 0}, CellCase{1, 250, "250%", 100}));

TEST(ProgressBarValue, ReadsTheLeadingNumber)
{
    EXPECT_EQ(ProgressBarValue(""), 0);
    EXPECT_EQ(ProgressBarValue("  7%"), 7);
    EXPECT_EQ(ProgressBarValue("45"), 45);
    EXPECT_EQ(ProgressBarValue("x45%"), 0);
    // Too large for a 32-bit int, yet held to 100 rather than wrapping.
    EXPECT_EQ(ProgressBarValue("99999999999999%"), 100);
}

} // namespace
