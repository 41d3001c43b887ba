// EPUB and plain-text books as the reader is given them: paths inside the zip, the zip's
// limits, the package, the one generated document, scoped style sheets, decoded text.

#include "formats/BookPath.h"
#include "formats/CssScope.h"
#include "formats/EpubDocument.h"
#include "formats/EpubPackage.h"
#include "formats/ServedBook.h"
#include "formats/TextBook.h"
#include "formats/ZipBook.h"

#include "tests/support/ZipFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <regex>

namespace {

std::unique_ptr<CServedBook> OpenEpubBytes(std::string bytes)
{
    // The zip is read in place, so its bytes must outlive the book: they stay for the whole run.
    static std::deque<std::string> kept;
    // A deque doesn't move its elements when it grows at the end. In a vector, growth could move
    // the strings, and short ones keep their bytes inside the object, so an open book's pointer
    // would dangle.
    kept.push_back(std::move(bytes));
    return CServedBook::OpenEpub(CZipBook::OpenMemory(kept.back().data(), kept.back().size()));
}

// Where each of the texts first appears in the document (npos when it does not).
std::vector<std::size_t> Positions(const std::string& document, const std::vector<std::string>& texts)
{
    // The results keep the order of the texts asked for, so a test can compare neighbours to check
    // reading order.
    std::vector<std::size_t> positions;
    for (const std::string& text : texts)
        positions.push_back(document.find(text));
    return positions;
}

// The id of the element whose text is `text`, as the document gives it.
std::string IdOf(const std::string& document, const std::string& text)
{
    std::smatch match;
    // The text goes into the pattern unescaped, so it must hold no regex characters. It has to
    // follow the opening tag directly and be followed by a tag itself. The value "(none)" keeps a
    // missing element from looking like one with an empty id.
    const std::regex pattern("id=\"([^\"]*)\"[^>]*>" + text + "<");
    return std::regex_search(document, match, pattern) ? match[1].str() : std::string("(none)");
}

// Changes each entry of that name in place and does nothing when there is none. A misspelt name
// would thus leave the book intact, and a test that expects damage would fail on it.
void Replace(ZipEntries& entries, const std::string& name, const std::string& data)
{
    for (auto& entry : entries) {
        if (entry.first == name)
            entry.second = data;
    }
}

} // namespace

struct ResolveCase {
    const char* base;
    const char* reference;
    const char* path; // nullptr: refused
    const char* fragment;
    bool external;
};

class ResolveTest : public testing::TestWithParam<ResolveCase> { };

TEST_P(ResolveTest, resolvesInsideTheZipOrRefuses)
{
    const ResolveCase& c = GetParam();
    const auto target = BookPath::Resolve(c.base, c.reference);
    if (!c.path) {
        EXPECT_FALSE(target);
        return;
    }
    ASSERT_TRUE(target);
    EXPECT_EQ(target->external, c.external);
    // For an external target the path column of the case holds the whole address, which is
    // compared with url instead of path.
    EXPECT_EQ(c.external ? target->url : target->path, c.path);
    EXPECT_EQ(target->fragment, c.fragment);
}

// References start from the folder of the base, or from the root of the zip with a leading slash.
// Escapes are decoded and a query is dropped, so "./x/../y.css?v=2" gives "OEBPS/text/y.css". From
// OEBPS, two steps up leave the zip and are refused, also when the dots are written as %2e, so
// decoding has to come before that check. An external address keeps its fragment within the url.
// One that starts with two slashes names a host without a scheme and is refused.
INSTANTIATE_TEST_SUITE_P(Paths, ResolveTest, testing::Values(ResolveCase{"OEBPS/text/one.xhtml", "two.xhtml#note3", "OEBPS/text/two.xhtml", "note3", false}, ResolveCase{"OEBPS/text/one.xhtml", "../images/a%20b.png", "OEBPS/images/a b.png", "", false}, ResolveCase{"OEBPS/text/one.xhtml", "#top", "OEBPS/text/one.xhtml", "top", false}, ResolveCase{"OEBPS/text/one.xhtml", "./x/../y.css?v=2", "OEBPS/text/y.css", "", false}, ResolveCase{"OEBPS/text/one.xhtml", "/root.css", "root.css", "", false}, ResolveCase{"one.xhtml", "https://example.org/a#b", "https://example.org/a#b", "", true}, ResolveCase{"OEBPS/one.xhtml", "../../etc/passwd", nullptr, "", false}, ResolveCase{"OEBPS/one.xhtml", "%2e%2e/%2e%2e/etc/passwd", nullptr, "", false}, ResolveCase{"OEBPS/one.xhtml", "//evil.example/x.png", nullptr, "", false}));

TEST(BookPathTest, safeEntryNames)
{
    for (const char* name : {"mimetype", "OEBPS/text/one.xhtml", "a b/c.png"})
        EXPECT_TRUE(BookPath::IsSafeEntryName(name)) << name;
    // Names aren't tidied up: "a/../b" would stay inside the zip, yet it is refused like the ones
    // that climb out.
    for (const char* name : {"", "/etc/passwd", "../../etc/passwd", "a/../b", "a//b", "./a", "a\\b", "a/", "a\nb"})
        EXPECT_FALSE(BookPath::IsSafeEntryName(name)) << name;
}

// The parameter is the EPUB version handed to SmallEpub; the same expectations must hold for both
// package styles.
class EpubVersionTest : public testing::TestWithParam<int> { };

TEST_P(EpubVersionTest, documentHoldsTheSpineInReadingOrderWithLinksInside)
{
    const auto book = OpenEpubBytes(ZipBytes(SmallEpub(GetParam())));
    ASSERT_TRUE(book);
    const std::string& document = book->Document();
    EXPECT_NE(document.find("<title>A Small Book</title>"), std::string::npos);

    // The cover named by the guide or the landmarks keeps its place in front; linear="no"
    // goes last; a chapter listed twice and a missing item do not count.
    const auto at = Positions(document, {"COVER", "ONE<", "TWO<", "NOTES"});
    // npos is the largest value of its type, so a missing COVER, ONE or TWO fails one of these
    // comparisons.
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);
    EXPECT_LT(at[2], at[3]);
    // The search resumes one character past the first hit, so it finds a second copy of the
    // chapter if the repeated spine entry was not dropped.
    EXPECT_EQ(document.find("ONE<", at[1] + 1), std::string::npos);

    // Both chapters use the id "top": the second is renamed, and each link finds its own.
    const std::string topOne = IdOf(document, "ONE");
    const std::string topTwo = IdOf(document, "TWO");
    EXPECT_EQ(topOne, "top");
    // Only the difference is fixed, not the new name, so the renaming scheme may change without
    // touching this test.
    EXPECT_NE(topTwo, "top");
    EXPECT_NE(document.find("<a href=\"#top\">top</a>"), std::string::npos);
    const std::string noteId = IdOf(document, "NOTE THREE");
    EXPECT_EQ(noteId, "note3");
    EXPECT_NE(document.find("<a href=\"#note3\">note</a>"), std::string::npos);
    // A link to a whole chapter goes to its section.
    std::smatch section;
    // The back-reference \1 demands that the style names the very section it stands in. The
    // captured id is used again below, for the link and for the whole sheet, so this must match
    // first.
    ASSERT_TRUE(std::regex_search(document, section, std::regex("<section id=\"(fx-\\d+)\"[^>]*>\\s*<style>#\\1 \\{ margin: 1em \\}")));
    EXPECT_NE(document.find("<a href=\"#" + section[1].str() + "\">back</a>"), std::string::npos);

    // Pictures by their path in the zip; each chapter's style sheets, linked or its own, in
    // its section in their order and scoped to it.
    EXPECT_NE(document.find("src=\"/OEBPS/images/pic.png\""), std::string::npos);
    // The rule for body lands on the section itself and the rule for p on the paragraphs within
    // it, since a section has no body element of its own.
    EXPECT_NE(document.find("<style>#" + section[1].str() + " { margin: 1em } #" + section[1].str() + " p { color: #123456 }</style>"),
              std::string::npos);
    // The order of the two style elements matters: between rules of equal weight, CSS lets the
    // later one win.
    EXPECT_TRUE(std::regex_search(document, std::regex("<section id=\"(fx-\\d+)\"[^>]*>\\s*<style>#\\1 p \\{ text-indent: 2em \\}</style>\\s*"
                                                       "<style>#\\1 p \\{ color: red \\}</style>")));

    // Nothing that runs, web links kept for the reader's link rule, entities resolved.
    for (const char* gone : {"<script", "alert", "onclick", "javascript:"})
        EXPECT_EQ(document.find(gone), std::string::npos) << gone;
    EXPECT_NE(document.find("href=\"https://example.org/\""), std::string::npos);
    // \xC2\xA0 is the no-break space in UTF-8. The document must carry the character itself, as
    // the named entity is not one that XML predefines.
    EXPECT_NE(document.find("A\xC2\xA0see"), std::string::npos);
    EXPECT_NE(document.find("Content-Security-Policy"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Epub, EpubVersionTest, testing::Values(2, 3));

TEST(EpubBookTest, nonLinearPageNamedByNothingGoesLast)
{
    ZipEntries entries = SmallEpub(3);
    // This navigation page has no landmarks, so nothing names the cover any more. It loses its
    // place in front and moves behind TWO, still ahead of NOTES.
    Replace(entries, "OEBPS/nav.xhtml", Chapter("Contents", "", "<nav><ol><li><a href=\"text/one.xhtml\">One</a></li></ol></nav>"));
    const auto book = OpenEpubBytes(ZipBytes(entries));
    ASSERT_TRUE(book);
    const auto at = Positions(book->Document(), {"ONE<", "TWO<", "COVER", "NOTES"});
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << book->Document();
}

TEST(EpubBookTest, servesEntriesByPath)
{
    const auto book = OpenEpubBytes(ZipBytes(SmallEpub(2)));
    ASSERT_TRUE(book);
    const auto picture = book->Entry("OEBPS/images/pic.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->mimeType, "image/png");
    const auto sheet = book->Entry("OEBPS/styles/one.css");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->mimeType, "text/css");
    // The entry is served as it lies in the zip. Scoping to a section happens only in the copy
    // written into the document.
    EXPECT_EQ(sheet->body, "body { margin: 1em } p { color: #123456 }");
    // Chapters can never become documents of their own.
    EXPECT_EQ(book->Entry("OEBPS/text/one.xhtml")->mimeType, "application/octet-stream");
    EXPECT_FALSE(book->Entry("OEBPS/missing.png"));
}

TEST(EpubBookTest, traversalEntryNamesAreNeverServed)
{
    ZipEntries entries = SmallEpub(2);
    // The bad names are added to an otherwise good book, so the checks below concern the single
    // entries and not a book refused as a whole.
    entries.push_back({"../../etc/passwd", "root:x:0:0"});
    entries.push_back({"/etc/hostname", "host"});
    const auto book = OpenEpubBytes(ZipBytes(entries));
    ASSERT_TRUE(book); // the book itself still opens
    // "etc/hostname" shows that the leading slash isn't stripped to find a match. The last name is
    // a real entry written with a doubled slash, which must not be found either.
    for (const char* name : {"../../etc/passwd", "/etc/hostname", "etc/hostname", "OEBPS/../../etc/passwd", "OEBPS//styles/one.css"})
        EXPECT_FALSE(book->Entry(name)) << name;
}

TEST(EpubBookTest, chapterThatIsNotWellFormedIsReadAsHtml)
{
    ZipEntries entries = SmallEpub(2);
    for (auto& [name, data] : entries) {
        // The chapter breaks XML in several ways: an entity XML doesn't define, b and i that
        // overlap, br and p left open, and an attribute without quotes. An XML parser has to stop
        // here, so the text can only come through the HTML route.
        if (name == "OEBPS/text/one.xhtml")
            data = "<html><body><p>BROKEN &copy; <b>bold<i>both</b> text<br><p onmouseover=x>next &amp; more</body>";
    }
    const auto book = OpenEpubBytes(ZipBytes(entries));
    ASSERT_TRUE(book);
    const std::string& document = book->Document();
    EXPECT_NE(document.find("BROKEN \xC2\xA9"), std::string::npos);
    EXPECT_NE(document.find("next &amp; more"), std::string::npos);
    // Handlers must be removed on the HTML route too, not just from well-formed chapters.
    EXPECT_EQ(document.find("onmouseover"), std::string::npos);
    // This text can't come from the replaced chapter, so it shows that the rest of the book is
    // still there.
    EXPECT_NE(document.find("NOTE THREE"), std::string::npos);
}

struct RefusedCase {
    const char* name;
    // Changes the entries of a good book in place before they are zipped, so each case differs
    // from a readable book by one damage only.
    std::function<void(ZipEntries&)> damage;
};

class RefusedEpubTest : public testing::TestWithParam<RefusedCase> { };

TEST_P(RefusedEpubTest, isRefused)
{
    ZipEntries entries = SmallEpub(3);
    GetParam().damage(entries);
    EXPECT_FALSE(OpenEpubBytes(ZipBytes(entries)));
}

// The first case removes whichever entry stands second in SmallEpub, so it depends on the
// container file keeping that place. In noChapterReadable the package is well formed but its only
// chapter is not in the zip. In externalEntity the path of the package would have to come from a
// file outside the book.
INSTANTIATE_TEST_SUITE_P(Damage, RefusedEpubTest, testing::Values(RefusedCase{"noContainer", [](ZipEntries& e) { e.erase(e.begin() + 1); }}, RefusedCase{"containerNotXml", [](ZipEntries& e) { Replace(e, "META-INF/container.xml", "<container><rootfiles>"); }}, RefusedCase{"containerTraversal", [](ZipEntries& e) { Replace(e, "META-INF/container.xml", ContainerXml("../content.opf")); }}, RefusedCase{"packageNotXml", [](ZipEntries& e) { Replace(e, "OEBPS/content.opf", "<package><manifest>"); }}, RefusedCase{"packageWithoutSpine", [](ZipEntries& e) { Replace(e, "OEBPS/content.opf", "<package><manifest><item id=\"a\" href=\"text/one.xhtml\" media-type=\"application/xhtml+xml\"/></manifest></package>"); }}, RefusedCase{"noChapterReadable", [](ZipEntries& e) { Replace(e, "OEBPS/content.opf", "<package><manifest><item id=\"a\" href=\"gone.xhtml\" media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"a\"/></spine></package>"); }}, RefusedCase{"externalEntity", [](ZipEntries& e) { Replace(e, "META-INF/container.xml", "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                 "<container><rootfiles><rootfile full-path=\"&x;\"/></rootfiles></container>"); }}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(EpubBookTest, encryptedChaptersAreLeftOutAndABookOfNothingElseRefused)
{
    // Builds an encryption list naming each known chapter whose path occurs in the argument. One
    // path is written with %20, as references are, so the reader has to decode it before comparing
    // it with the entry names.
    const auto encryption = [](const std::string& uris) {
        std::string xml = "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                          "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">";
        for (const char* uri : {"OEBPS/text/one.xhtml", "OEBPS/text/two%20words.xhtml", "OEBPS/text/cover.xhtml", "OEBPS/text/notes.xhtml"}) {
            if (uris.find(uri) != std::string::npos)
                xml += std::string("<enc:EncryptedData><enc:CipherData><enc:CipherReference URI=\"") + uri
                       + "\"/></enc:CipherData></enc:EncryptedData>";
        }
        return xml + "</encryption>";
    };
    ZipEntries entries = SmallEpub(2);
    entries.push_back({"META-INF/encryption.xml", encryption("OEBPS/text/one.xhtml")});
    const auto book = OpenEpubBytes(ZipBytes(entries));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Document().find("ONE"), std::string::npos);
    EXPECT_NE(book->Document().find("TWO"), std::string::npos);

    // The encryption list was added last, so back() is that entry. Now each chapter named in the
    // list is encrypted; if the escaped path were not matched, TWO would remain and the book would
    // open.
    entries.back().second = encryption("OEBPS/text/one.xhtml OEBPS/text/two%20words.xhtml OEBPS/text/cover.xhtml OEBPS/text/notes.xhtml");
    EXPECT_FALSE(OpenEpubBytes(ZipBytes(entries)));
}

TEST(ZipBookTest, damagedZipIsRefused)
{
    std::string bytes = ZipBytes(SmallEpub(2));
    // A zip has its central directory at the end, so half of the file lacks it.
    EXPECT_FALSE(CZipBook::OpenMemory(bytes.data(), bytes.size() / 2));
    const std::string text = "not a zip at all";
    EXPECT_FALSE(CZipBook::OpenMemory(text.data(), text.size()));
}

TEST(ZipBookTest, limitsOnEntriesAndSizesRefuseTheBook)
{
    // The limits are the largest entry, the number of entries and the total size. The entries hold
    // 1000, 1000 and 1 bytes, 2001 in all, so the first call meets each limit exactly and must
    // pass. Each later call lowers one limit by one and must fail for that reason alone.
    const std::string bytes = ZipBytes({{"a", std::string(1000, 'a')}, {"b", std::string(1000, 'b')}, {"c", "c"}});
    EXPECT_TRUE(CZipBook::OpenMemory(bytes.data(), bytes.size(), {1000, 3, 2001}));
    EXPECT_FALSE(CZipBook::OpenMemory(bytes.data(), bytes.size(), {999, 3, 2001})); // one entry too large
    EXPECT_FALSE(CZipBook::OpenMemory(bytes.data(), bytes.size(), {1000, 2, 2001})); // too many entries
    EXPECT_FALSE(CZipBook::OpenMemory(bytes.data(), bytes.size(), {1000, 3, 2000})); // too much in all
}

TEST(ZipBookTest, bombIsRefusedWithinASecond)
{
    ZipEntries entries = SmallEpub(2);
    // One byte more than 64 MiB of zeros, which deflate packs to a tiny fraction of that.
    entries.push_back({"OEBPS/bomb.bin", std::string((64u << 20) + 1, '\0')});
    const std::string bytes = ZipBytes(entries);
    // Makes sure that the archive itself is small, so the refusal must come from what it would
    // unpack to.
    ASSERT_LT(bytes.size(), 1u << 20);
    // The clock starts after the archive is built, because compressing the zeros would otherwise
    // count towards the second allowed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(OpenEpubBytes(bytes));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ZipBookTest, entryLongerThanItsDeclaredSizeIsNotRead)
{
    // A zip that understates an entry's size in both its headers.
    std::string bytes = ZipBytes({{"big", std::string(100000, 'x')}});
    // Overwrites a four-byte little-endian size with 10. The uncompressed size lies 22 bytes into
    // a local header and 24 into a central directory record. Both must be changed, as a reader
    // could notice a difference between them. The first match is the right one because the zip
    // holds a single entry.
    const auto patch = [&](const char* signature, std::size_t offset) {
        const std::size_t at = bytes.find(std::string(signature, 4));
        ASSERT_NE(at, std::string::npos);
        bytes[at + offset] = 10, bytes[at + offset + 1] = 0, bytes[at + offset + 2] = 0, bytes[at + offset + 3] = 0;
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    const auto zip = CZipBook::OpenMemory(bytes.data(), bytes.size());
    // The zip still opens, since its headers agree with each other. The untrue size shows only
    // when the entry is unpacked and yields more than 10 bytes.
    ASSERT_TRUE(zip);
    EXPECT_FALSE(zip->Read("big"));
}

struct ScopeCase {
    const char* css;
    const char* scoped;
};

class ScopeTest : public testing::TestWithParam<ScopeCase> { };

TEST_P(ScopeTest, rulesApplyInsideTheSectionOnly)
{
    EXPECT_EQ(ScopeStyleSheet(GetParam().css, "#fx-1"), GetParam().scoped);
}

// Selectors for html, body and :root become the section itself, so "html body p" turns into "#fx-1
// p", while "bodytext" is an ordinary name. Rules inside @media are scoped, but @font-face and
// @import stay as they are. Braces and commas inside strings don't split anything. A comment is
// dropped, a block left open is closed, and a stray closing brace is skipped.
INSTANTIATE_TEST_SUITE_P(Css, ScopeTest, testing::Values(ScopeCase{"p, h1.x > a { color: red }", "#fx-1 p, #fx-1 h1.x > a { color: red }"}, ScopeCase{"body { margin: 0 } html body p{x:y}", "#fx-1 { margin: 0 } #fx-1 p {x:y}"}, ScopeCase{"body.calibre, :root { a: b }", "#fx-1.calibre, #fx-1 { a: b }"}, ScopeCase{"bodytext { a: b }", "#fx-1 bodytext { a: b }"}, ScopeCase{"@media screen { p { a: b } } q { c: d }", "@media screen { #fx-1 p { a: b } } #fx-1 q { c: d }"}, ScopeCase{"@font-face { font-family: x; src: url(a.ttf) } @import \"b.css\";", "@font-face { font-family: x; src: url(a.ttf) } @import \"b.css\";"}, ScopeCase{"/* c { } */ a[title=\"{,}\"] { content: \"}\" }", " #fx-1 a[title=\"{,}\"] { content: \"}\" }"}, ScopeCase{"p { color: red", "#fx-1 p { color: red}"}, ScopeCase{"} p { a: b }", " #fx-1 p { a: b }"}));

// The callback puts brackets round each reference, so the result shows exactly what it was given.
// Keywords match in any case, and white space and quotes round a reference are taken off first. A
// url( that isn't closed is left alone, and "@imports" is a different word.
TEST(CssTest, urlsAreRewritten)
{
    const auto upper = [](std::string_view reference) { return "[" + std::string(reference) + "]"; };
    EXPECT_EQ(RewriteCssUrls("a: url(x.png); b: URL( 'y z.png' ) c: url(\"q\\\".png\")", upper),
              "a: url(\"[x.png]\"); b: url(\"[y z.png]\") c: url(\"[q\\\\\\\".png]\")");
    EXPECT_EQ(RewriteCssUrls("a: url(x.png", upper), "a: url(x.png");
    // A sheet imported by a plain string is named by a url() too.
    EXPECT_EQ(RewriteCssUrls("@import 'a.css' screen; @IMPORT\"b.css\"; @imports 'c'", upper),
              "@import url(\"[a.css]\") screen; @import url(\"[b.css]\"); @imports 'c'");
}

// A linked sheet is written into each chapter that links it: its references lead where they
// led from the sheet, and nothing in it can end the <style> it is written in.
TEST(EpubBookTest, linkedStyleSheetKeepsItsReferencesAndCannotEndItsElement)
{
    ZipEntries entries = SmallEpub(3);
    // The sheet lies in OEBPS/styles and the chapters in OEBPS/text. Written into a chapter
    // unchanged, "bg.png" would point to the wrong folder, so each reference must become a path
    // from the root.
    Replace(entries, "OEBPS/styles/one.css",
            "@import \"more.css\"; p { background: url(bg.png) } p::after { content: \"</style><script>\" }");
    const auto book = OpenEpubBytes(ZipBytes(entries));
    ASSERT_TRUE(book);
    const std::string& document = book->Document();
    EXPECT_NE(document.find("@import url(\"/OEBPS/styles/more.css\")"), std::string::npos) << document;
    EXPECT_NE(document.find("p { background: url(\"/OEBPS/styles/bg.png\") }"), std::string::npos) << document;
    // "\3c " is the CSS escape for the less-than sign, with the space ending the escape. CSS still
    // reads the same string, but an HTML parser finds no closing tag in it.
    EXPECT_NE(document.find("content: \"\\3c /style>\\3c script>\""), std::string::npos) << document;
    EXPECT_EQ(document.find("<script"), std::string::npos);
}

// The bytes are a std::string and not a char pointer, since the UTF-16 cases contain NULs and are
// built with an explicit length.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> { };

TEST_P(DecodeTest, decodesToUtf8)
{
    EXPECT_EQ(DecodeTextBook(GetParam().bytes), GetParam().text);
}

// A byte order mark settles the encoding; after one, a bad byte or half a surrogate pair becomes
// U+FFFD. In utf16le, D83D and DE00 combine into one character of four UTF-8 bytes. Without a
// mark, text that isn't valid UTF-8 is read byte by byte: \x93 gives a curly quote, as in
// Windows-1252, and the overlong pair C0 AF gives two characters.
INSTANTIATE_TEST_SUITE_P(Text, DecodeTest, testing::Values(DecodeCase{"utf8", "caf\xC3\xA9 \xE2\x80\x94", "caf\xC3\xA9 \xE2\x80\x94"}, DecodeCase{"utf8Bom", "\xEF\xBB\xBF"
                                                                                                                                                             "caf\xC3\xA9",
                                                                                                                                                  "caf\xC3\xA9"},
                                                           DecodeCase{"utf16le", std::string("\xFF\xFE"
                                                                                             "c\0\xE9\0=\xD8\x00\xDE",
                                                                                             10),
                                                                      "c\xC3\xA9\xF0\x9F\x98\x80"},
                                                           DecodeCase{"utf16be", std::string("\xFE\xFF\0c\0\xE9\xD8\x3D", 8), "c\xC3\xA9\xEF\xBF\xBD"}, DecodeCase{"latin1", "caf\xE9 \x93quoted\x94", "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"}, DecodeCase{"overlongIsNotUtf8", "\xC0\xAF", "\xC3\x80\xC2\xAF"}, DecodeCase{"brokenAfterBom", "\xEF\xBB\xBF"
                                                                                                                                                                                                                                                                                                                                                    "a\xFF"
                                                                                                                                                                                                                                                                                                                                                    "b",
                                                                                                                                                                                                                                                                                                                                  "a\xEF\xBF\xBD"
                                                                                                                                                                                                                                                                                                                                  "b"}),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(TextBookTest, paragraphsJoinProseLinesAndKeepVerseLines)
{
    // The prose lines are long and the verse lines short, which is what the page builder has to
    // tell them apart by. The text also includes characters that HTML must escape.
    const std::string prose1 = "It was a long evening, and the reader had long ago put the kettle on the\n"
                               "stove, waiting for the water to boil while the rain went on outside &\n"
                               "the lamp <flickered>.\n";
    const std::string verse = "  The rain is on the roof,\nThe kettle on the fire,\nThe book is in my hand.\n";
    const std::string prose2 = "Another paragraph of prose that runs on for quite a while before it wraps\n"
                               "at the usual width of such files, as most of them do, and then it ends.\r\n";
    // Both an empty line and one of spaces alone must separate paragraphs.
    const std::string page = BuildTextBookPage(prose1 + "\n" + verse + "   \n\n" + prose2, "A <Title>");
    EXPECT_NE(page.find("<title>A &lt;Title&gt;</title>"), std::string::npos);
    // The line break stays in the markup, where HTML shows it as a space, so the lines flow
    // together without a br.
    EXPECT_NE(page.find("<p>It was a long evening, and the reader had long ago put the kettle on the\nstove"), std::string::npos);
    EXPECT_NE(page.find("outside &amp;\nthe lamp &lt;flickered&gt;.</p>"), std::string::npos);
    // The two leading spaces become &nbsp; because HTML would otherwise drop the indentation.
    EXPECT_NE(page.find("<p class=\"verse\">&nbsp;&nbsp;The rain is on the roof,<br>\nThe kettle on the fire,<br>\nThe book is in my hand.</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<p>Another paragraph"), std::string::npos);
    // The last paragraph ends in \r\n, so this shows that the carriage return is removed.
    EXPECT_EQ(page.find('\r'), std::string::npos);
    EXPECT_NE(page.find("Liberation Serif"), std::string::npos);
}

TEST(TextBookTest, servedAsItsDocumentAlone)
{
    // \xFF can't occur in UTF-8, so the text is read as single bytes and the character comes out
    // as \xC3\xBF.
    const auto book = CServedBook::OpenText("line\xFF", "T");
    ASSERT_TRUE(book);
    EXPECT_NE(book->Document().find("line\xC3\xBF"), std::string::npos);
    // A text book has no zip behind it, so there is no entry to hand out.
    EXPECT_FALSE(book->Entry("anything"));
}
