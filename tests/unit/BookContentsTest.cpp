// A book's contents as data: an EPUB's navigation document and NCX read with their nesting,
// a text book's chapter lines, and the entry being read at a place.

#include "formats/BookContents.h"
#include "formats/TextBook.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Flattens the entries to one line each, two spaces per level of depth, so a single comparison
// covers order, nesting, title and target. An entry that leads nowhere ends in "-> " with nothing
// after it.
std::vector<std::string> Listed(const std::vector<ContentsEntry>& entries)
{
    std::vector<std::string> out;
    for (const ContentsEntry& entry : entries)
        out.push_back(std::string(static_cast<std::size_t>(entry.depth) * 2, ' ') + entry.title + " -> " + entry.target);
    return out;
}

} // namespace

TEST(BookContentsTest, navigationDocumentKeepsItsNestingAndResolvesTargets)
{
    const std::string nav = R"(<?xml version="1.0"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="landmarks"><ol><li><a href="cover.xhtml">Cover</a></li></ol></nav>
<nav epub:type="toc"><h1>Contents</h1><ol>
  <li><a href="text/one.xhtml">  One
      of   Two </a></li>
  <li><span>Part Two</span><ol>
     <li><a href="text/two.xhtml#s%201">Two, <em>first</em></a><ol><li><a href="../up.xhtml">Deep</a></li></ol></li>
  </ol></li>
  <li><a href="https://example.org/">Elsewhere</a></li>
  <li><a href="text/three.xhtml"></a></li>
</ol></nav></body></html>)";
    // Targets are resolved against the folder of the navigation document: from OEBPS/nav,
    // text/one.xhtml becomes OEBPS/nav/text/one.xhtml and ../up.xhtml becomes OEBPS/up.xhtml. The
    // fragment's %20 is decoded, runs of white space in a title shrink to one space, and the
    // landmarks list is passed over. Part Two has no link and Elsewhere points outside the book,
    // so both keep their titles with an empty target; the link without a title is dropped.
    EXPECT_EQ(Listed(ReadNavigationContents(nav, "OEBPS/nav/nav.xhtml")),
              (std::vector<std::string>{"One of Two -> OEBPS/nav/text/one.xhtml", "Part Two -> ",
                                        "  Two, first -> OEBPS/nav/text/two.xhtml#s 1", "    Deep -> OEBPS/up.xhtml",
                                        "Elsewhere -> "}));
}

TEST(BookContentsTest, ncxKeepsItsNestingAndOrder)
{
    const std::string ncx = R"(<?xml version="1.0"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/"><navMap>
<navPoint id="a" playOrder="1"><navLabel><text>First</text></navLabel><content src="c1.xhtml"/>
  <navPoint id="a1"><navLabel><text>First, inner</text></navLabel><content src="c1.xhtml#in"/></navPoint>
</navPoint>
<navPoint id="b"><navLabel><text>Second</text></navLabel><content src="sub/c2.xhtml"/></navPoint>
<navPoint id="c"><content src="c3.xhtml"/></navPoint>
</navMap></ncx>)";
    // The order is that of the document, as only the first point carries a playOrder. The last
    // point has no label and is left out.
    EXPECT_EQ(Listed(ReadNcxContents(ncx, "OEBPS/toc.ncx")),
              (std::vector<std::string>{"First -> OEBPS/c1.xhtml", "  First, inner -> OEBPS/c1.xhtml#in",
                                        "Second -> OEBPS/sub/c2.xhtml"}));
}

TEST(BookContentsTest, damagedOrMissingContentsGiveNone)
{
    EXPECT_TRUE(ReadNavigationContents("<html><nav epub:type=\"toc\"><ol><li>", "nav.xhtml").empty());
    EXPECT_TRUE(ReadNavigationContents("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>", "nav.xhtml").empty());
    EXPECT_TRUE(ReadNcxContents("<ncx><navMap>", "toc.ncx").empty());
    EXPECT_TRUE(ReadNcxContents("", "toc.ncx").empty());
}

TEST(BookContentsTest, entryBeingReadIsTheLowestAtOrAboveTheTop)
{
    struct Case {
        std::vector<int> offsets;
        int top;
        // Index into offsets, or -1 when the top lies before every entry or there are none.
        int current;
        int partEnd; // with a book ending at 1000
    };
    const Case cases[] = {
        {{100, 400, 700}, 0, -1, 100}, // before the first chapter
        {{100, 400, 700}, 100, 0, 400}, // just jumped to it
        {{100, 400, 700}, 98, 0, 400}, // a pixel or two off the jump
        {{100, 400, 700}, 399, 1, 700},
        {{100, 400, 700}, 900, 2, 1000}, // the last chapter runs to the end
        {{100, 400, 400, 700}, 500, 1, 700}, // two entries at one place: the first
        {{400, 100}, 200, 1, 400}, // listed out of order
        {{}, 200, -1, 1000},
    };
    // Both functions allow the same slack: at top 98 the entry at 100 already counts as reached,
    // so the part ends at 400, not at 100. Neither relies on sorted offsets: with {400, 100} and
    // top 200 the entry at 100, index 1, is current and its part ends at 400, though that is
    // listed first.
    for (const Case& c : cases) {
        EXPECT_EQ(CurrentContentsEntry(c.offsets, c.top), c.current) << "top " << c.top;
        EXPECT_EQ(ContentsPartEnd(c.offsets, c.top, 1000), c.partEnd) << "top " << c.top;
    }
}

TEST(BookContentsTest, textBookChapterLinesBecomeHeadings)
{
    struct Case {
        const char* paragraph;
        bool heading;
    };
    // A chapter word needs a number after it, Arabic or Roman, and a title may follow: "CHAPTER
    // XII. The Return" passes, "Book lovers" does not. Prologue and a bare number stand alone.
    const Case cases[] = {
        {"Chapter 1", true},
        {"CHAPTER XII. The Return", true},
        {"  Book II: Winter", true},
        {"Prologue", true},
        {"PART THE FIRST", false}, // no number follows
        {"XIV.", true},
        {"42", true},
        {"Chapter lengths vary a great deal in this book, as the reader will see.", false},
        {"Book lovers know the feeling.", false},
        {"Chapter 1\nand its second line", false}, // a paragraph of two lines is prose
        {"The rain came down.", false},
    };
    for (const Case& c : cases) {
        // Blank lines on both sides make the tested text a paragraph of its own. The search below
        // covers the whole page, so the cases that expect no heading also need Before and After to
        // stay plain.
        const std::string page = BuildTextBookPage(std::string("Before.\n\n") + c.paragraph + "\n\nAfter.", "T");
        const bool heading = std::regex_search(page, std::regex("<h2 class=\"fx-chapter-line\">"));
        EXPECT_EQ(heading, c.heading) << c.paragraph;
    }
}
