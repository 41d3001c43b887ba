// EPUB packages and chapters that other tools write, or that are written to harm: a spine that
// lists one file many times, foreign content a browser leaves early, and chapters whose trees
// would take gigabytes. What the generated document holds, and what building it takes.

#include "formats/EpubDocument.h"
#include "formats/EpubPackage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;

// The books' budget and what the test itself holds, with room to spare; AddressSanitizer adds
// its shadow memory and the freed memory it keeps back.
#ifdef __SANITIZE_ADDRESS__
constexpr long kPeakBoundMiB = 3072;
#else
// The test turns the kernel's figure into MiB before comparing, so both bounds must stay in that
// unit.
constexpr long kPeakBoundMiB = 1024;
#endif

// One manifest entry. The href is taken relative to the package's folder, so "ch.xhtml" here is
// "OEBPS/ch.xhtml" in a Files map; it may carry a fragment or a leading "./".
struct Item {
    std::string id;
    std::string href;
};

// A package of chapters (all XHTML), the spine by id.
std::optional<EpubPackage> Package(const std::vector<Item>& items, const std::vector<std::string>& spine)
{
    // Ids and hrefs are pasted in unescaped, so a case must not use quotes, "<" or "&" in them.
    std::string opf = "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/><manifest>";
    for (const Item& item : items)
        opf += "<item id=\"" + item.id + "\" href=\"" + item.href + "\" media-type=\"application/xhtml+xml\"/>";
    opf += "</manifest><spine>";
    for (const std::string& id : spine)
        opf += "<itemref idref=\"" + id + "\"/>";
    // The second argument is the package's own path; its folder is what the keys of a Files map
    // must begin with.
    return ParsePackage(opf + "</spine></package>", "OEBPS/content.opf");
}

// Stands in for the archive: the builder asks for a path and gets the file's text, or nullopt if
// the map has no such file. The map is captured by reference and must outlive the call.
std::optional<std::string> Build(const EpubPackage& package, const Files& files)
{
    return BuildEpubDocument(package, [&files](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        // The text is copied for each request, so chapter copies count towards the peak that the
        // budget cases measure.
        return found != files.end() ? std::optional(found->second) : std::nullopt;
    });
}

// The body goes in as it is: the page is well-formed XML only if the body is.
std::string Page(const std::string& body)
{
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" + body + "</body></html>";
}

// Overlapping places count too, as the search goes on one character after each hit: "aa" in "aaa"
// gives 2. The markers counted in these tests cannot overlap themselves.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Repeated(const std::string& part, std::size_t times)
{
    std::string out;
    // One allocation of the final size, 56,000,000 bytes for seven million "<p>a</p>". Growing
    // step by step would hold an old and a new buffer at once and raise the measured peak.
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// The manifest and the reading order are kept apart because a case may list its spine in another
// order than its items. The name becomes part of the test's name, so it holds letters and digits
// only.
struct SpineCase {
    const char* name;
    std::vector<Item> items;
    std::vector<std::string> spine;
};

class RepeatedSpineTest : public testing::TestWithParam<SpineCase> { };

// Each file is shown once, at its first place; a link to a later entry's fragment lands in it.
TEST_P(RepeatedSpineTest, eachFileIsShownOnceAtItsFirstPlace)
{
    const std::optional<EpubPackage> package = Package(GetParam().items, GetParam().spine);
    ASSERT_TRUE(package);
    // The same two files serve every case; only the manifest and the spine differ.
    const Files files = {
        {"OEBPS/ch.xhtml", Page("<h1>ONE</h1><p id=\"s2\">SECTION TWO</p><p id=\"s3\">SECTION THREE</p>")},
        {"OEBPS/two.xhtml", Page("<h1>TWO</h1><a href=\"ch.xhtml#s3\">to three</a>")},
    };
    const std::optional<std::string> document = Build(*package, files);
    ASSERT_TRUE(document);
    // One section for each file, not for each spine entry: the first case has four entries and
    // still gives 2. The pages hold no section of their own, so only the builder's are counted.
    EXPECT_EQ(Count(*document, "<section id="), 2u);
    EXPECT_EQ(Count(*document, "SECTION TWO"), 1u);
    // The angle brackets keep "SECTION TWO" in the other chapter from counting as this heading.
    EXPECT_EQ(Count(*document, ">TWO<"), 1u);
    // In each case the first spine entry leads to ch.xhtml, so its text must come before that of
    // two.xhtml.
    EXPECT_LT(document->find("SECTION TWO"), document->find(">TWO<"));
    // Both chapters end up in one document, so the file name is dropped from the link and the
    // fragment alone has to find the paragraph.
    EXPECT_NE(document->find("<a href=\"#s3\">to three</a>"), std::string::npos);
}

// In the first case "a" shows ch.xhtml, "a2" adds nothing, "b" shows two.xhtml and "a3" adds
// nothing. The second needs "./ch.xhtml" and "ch.xhtml" to be known as one file; the third needs
// the whole file shown although a fragment names it first.
INSTANTIATE_TEST_SUITE_P(
    Spines, RepeatedSpineTest,
    testing::Values(SpineCase{"itemsWithFragmentsIntoOneFile",
                              {{"a", "ch.xhtml"}, {"a2", "ch.xhtml#s2"}, {"a3", "ch.xhtml#s3"}, {"b", "two.xhtml"}},
                              {"a", "a2", "b", "a3"}},
                    SpineCase{"manyIdsOnOneFile", {{"a", "ch.xhtml"}, {"x", "ch.xhtml"}, {"y", "./ch.xhtml"}, {"b", "two.xhtml"}}, {"a", "x", "b", "y"}},
                    SpineCase{"firstListedByAFragment", {{"a2", "ch.xhtml#s2"}, {"a", "ch.xhtml"}, {"b", "two.xhtml"}}, {"a2", "b", "a"}}),
    [](const testing::TestParamInfo<SpineCase>& info) { return std::string(info.param.name); });

struct BreakoutCase {
    const char* name;
    std::string body;
    bool wellFormed; // read as XML; otherwise as HTML
};

class ForeignBreakoutTest : public testing::TestWithParam<BreakoutCase> { };

// A browser leaves <svg> and <math> at the first <p>, <b>, <img>, <table>...: what the
// cleaner drops anywhere else must not come through after them.
TEST_P(ForeignBreakoutTest, nothingTheCleanerDropsComesThrough)
{
    const std::optional<EpubPackage> package = Package({{"a", "ch.xhtml"}}, {"a"});
    ASSERT_TRUE(package);
    // The closing paragraph proves that the rest of the chapter survives; without it, a chapter
    // emptied altogether would pass.
    const std::string body = GetParam().body + "<p>AFTER</p>";
    // The unclosed paragraph makes the chapter malformed as XML, which is what brings in the HTML
    // reading.
    const std::string chapter = GetParam().wellFormed ? Page(body) : "<html><body>" + body + "<p>unclosed</body>";
    const std::optional<std::string> document = Build(*package, {{"OEBPS/ch.xhtml", chapter}});
    ASSERT_TRUE(document);
    // Only the body is searched, so tags in the document's head do not count. If there were no
    // plain "<body>", substr would throw and the test would fail.
    const std::string shown = document->substr(document->find("<body>"));
    // Tags are looked for by their opening, while "srcdoc" and "EVIL" are also found in escaped
    // text, so content left behind by a dropped element is caught as well. "<form" does not match
    // the "<foreignObject" of one case.
    for (const char* dropped : {"<iframe", "srcdoc", "<meta", "<base", "<link", "<object", "<embed", "<form", "<script",
                                "<xmp", "<template", "<noembed", "onload", "EVIL"})
        EXPECT_EQ(shown.find(dropped), std::string::npos) << dropped << "\n"
                                                          << shown;
    EXPECT_NE(shown.find("AFTER"), std::string::npos);
}

// Must stay well-formed XML, with empty elements closed, because most cases are read as XML. The
// test does not look for the <img> itself, only for its onload handler.
const std::string kEmbeds = "<iframe srcdoc=\"&lt;p&gt;EVIL\"></iframe><meta http-equiv=\"refresh\" content=\"0;url=http://e.x/\"/>"
                            "<base href=\"http://e.x/\"/><link rel=\"stylesheet\" href=\"http://e.x/s.css\"/>"
                            "<object data=\"e.swf\">EVIL</object><embed src=\"e.swf\"/><form action=\"http://e.x/\"><input name=\"q\"/></form>"
                            "<script>EVIL()</script><xmp>EVIL</xmp><template>EVIL</template><noembed>EVIL</noembed>"
                            "<img src=\"x.png\" onload=\"EVIL()\"/>";

// An HTML parser ignores the slash in <p/> and leaves the <svg> there, though in XML the embeds
// are still inside it. <mi> and <foreignObject> take HTML content without being left. The style
// case holds escaped text, which would become a tag if written out unescaped.
INSTANTIATE_TEST_SUITE_P(
    Breakouts, ForeignBreakoutTest,
    testing::Values(BreakoutCase{"svgLeftAtAParagraph", "<svg xmlns=\"http://www.w3.org/2000/svg\"><p/>" + kEmbeds + "</svg>", true},
                    BreakoutCase{"svgLeftAtBold", "<svg xmlns=\"http://www.w3.org/2000/svg\"><b>" + kEmbeds + "</b></svg>", true},
                    BreakoutCase{"mathTextPoint", "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>" + kEmbeds + "</mi></math>", true},
                    BreakoutCase{"svgForeignObject", "<svg xmlns=\"http://www.w3.org/2000/svg\"><foreignObject>" + kEmbeds + "</foreignObject></svg>", true},
                    BreakoutCase{"svgStyleHoldingMarkup", "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>p{}&lt;iframe srcdoc=EVIL&gt;</style></svg>", true},
                    BreakoutCase{"svgInAChapterReadAsHtml", "<svg><p>" + kEmbeds + "</svg>", false}),
    [](const testing::TestParamInfo<BreakoutCase>& info) { return std::string(info.param.name); });

// The book is made by a function rather than stored, so that its tens of megabytes exist only in
// the child process. With builds false, the book must be refused.
struct BudgetCase {
    const char* name;
    std::function<void(std::vector<Item>&, std::vector<std::string>&, Files&)> make;
    bool builds;
};

class ChapterBudgetTest : public testing::TestWithParam<BudgetCase> { };

// Built in a child process, whose peak memory the kernel reports: a book of a few kilobytes
// zipped may not take gigabytes while its document is made.
TEST_P(ChapterBudgetTest, buildingStaysWithinTheBudget)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<Item> items;
        std::vector<std::string> spine;
        Files files;
        GetParam().make(items, spine, files);
        const std::optional<EpubPackage> package = Package(items, spine);
        const bool built = package && Build(*package, files).has_value();
        // _exit ends the child at once; a return would let it run the remaining tests as a second
        // copy of the program. Code 1 stands for a refused package as well as a refused document.
        _exit(built ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so an earlier case with a higher peak cannot
    // spill into this figure.
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    // A child killed by a signal fails here instead of passing for a refusal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) == 0, GetParam().builds);
    // Linux gives ru_maxrss in kilobytes: 1,048,576 becomes 1024 MiB, which already fails the
    // plain bound.
    const long peakMiB = usage.ru_maxrss / 1024;
    EXPECT_LT(peakMiB, kPeakBoundMiB) << "peak " << peakMiB << " MiB";
}

INSTANTIATE_TEST_SUITE_P(
    Books, ChapterBudgetTest,
    testing::Values(
        BudgetCase{"sevenMillionParagraphs",
                   [](auto& items, auto& spine, Files& files) {
                       items = {{"a", "ch.xhtml"}};
                       spine = {"a"};
                       files["OEBPS/ch.xhtml"] = Page(Repeated("<p>a</p>", 7'000'000));
                   },
                   false},
        BudgetCase{"millionsOfAttributes",
                   [](auto& items, auto& spine, Files& files) {
                       items = {{"a", "ch.xhtml"}};
                       spine = {"a"};
                       std::string tag = "<p";
                       // Each name is different because XML forbids repeating an attribute on one
                       // element. The tag comes to about 71 MB.
                       for (int i = 0; i < 6'000'000; ++i)
                           tag += " a" + std::to_string(i) + "=\"\"";
                       files["OEBPS/ch.xhtml"] = Page(tag + ">x</p>");
                   },
                   false},
        BudgetCase{"hundredItemsOnOneChapter",
                   [](auto& items, auto& spine, Files& files) {
                       for (int i = 0; i < 100; ++i) {
                           // The fragments name ids that the page does not have; the entries still
                           // lead to the one file.
                           items.push_back({"i" + std::to_string(i), "ch.xhtml#p" + std::to_string(i)});
                           spine.push_back(items.back().id);
                       }
                       // 100,000 paragraphs fit the budget once. Built again for each of the 100
                       // entries they would be ten million, more than the seven million refused
                       // above.
                       files["OEBPS/ch.xhtml"] = Page(Repeated("<p>a</p>", 100'000));
                   },
                   true},
        BudgetCase{"manyChaptersWithinEachOverTogether",
                   [](auto& items, auto& spine, Files& files) {
                       // 40 chapters of 300,000 paragraphs make twelve million. No single chapter
                       // comes near the case of seven million, so the refusal depends on counting
                       // over the whole book.
                       for (int i = 0; i < 40; ++i) {
                           items.push_back({"c" + std::to_string(i), "c" + std::to_string(i) + ".xhtml"});
                           spine.push_back(items.back().id);
                           files["OEBPS/" + items.back().href] = Page(Repeated("<p>a</p>", 300'000));
                       }
                   },
                   false}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

} // namespace
