/*
 * Converts an FB2 book, a single XML file with its pictures inside as base64, to one HTML document
 * and a list of decoded pictures. ReadFb2Book estimates the size, parses, and reads the pictures
 * first, since Fb2Writer looks their ids up as it writes and skips an image without a match. The
 * writer walks the tree recursively, Node choosing the HTML for an element and Children going on
 * below it, and appends to a string its caller owns. Ids get the same prefix where they are set
 * and where links point, which keeps the two in step.
 */
#include "formats/Fb2Document.h"

#include "formats/BookPath.h"
#include "formats/BookText.h"
#include "formats/EpubDocument.h"
#include "formats/PictureHeader.h"
#include "formats/XmlTree.h"
#include "formats/ZipBook.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// An FB2 element as HTML: its tag and class.
struct Mapping {
    // The element name that MappingOf looks for.
    std::string_view fb2;
    std::string_view tag;
    // Empty when the tag needs no class; Open then writes no class attribute.
    std::string_view className;
};

// The size must follow the rows: too many do not compile, and too few leave blank entries at the
// end. Elements that need more than a tag and a class have branches of their own in Node.
constexpr std::array<Mapping, 21> kMappings = {{
    {"section", "section", ""},
    {"p", "p", ""},
    {"epigraph", "blockquote", "fb2-epigraph"},
    {"cite", "blockquote", "fb2-cite"},
    {"annotation", "div", "fb2-annotation"},
    {"poem", "div", "fb2-poem"},
    {"stanza", "div", "fb2-stanza"},
    {"v", "p", "fb2-v"},
    {"text-author", "p", "fb2-text-author"},
    {"date", "p", "fb2-date"},
    {"subtitle", "p", "fb2-subtitle"},
    {"strong", "strong", ""},
    {"emphasis", "em", ""},
    {"strikethrough", "s", ""},
    {"sub", "sub", ""},
    {"sup", "sup", ""},
    {"code", "code", ""},
    {"style", "span", ""},
    {"table", "table", "fb2-table"},
    {"tr", "tr", ""},
    {"td", "td", ""},
}};

// The class names here must match those in kMappings and Fb2Writer. The print rule works because
// top-level sections are direct children of the fb2-body div: each one that directly follows
// another starts a new page.
constexpr char kDocumentStyle[] = "body { overflow-wrap: anywhere; }\n"
                                  "img { max-width: 100%; height: auto; }\n"
                                  ".fb2-title, .fb2-subtitle, .fb2-image, .fb2-cover { text-align: center; }\n"
                                  ".fb2-title .fb2-line { display: block; }\n"
                                  "blockquote.fb2-epigraph { margin-left: 35%; font-style: italic; }\n"
                                  ".fb2-text-author { text-align: right; font-style: italic; }\n"
                                  ".fb2-poem { margin: 1em 0 1em 2em; }\n"
                                  ".fb2-stanza { margin-bottom: 1em; }\n"
                                  ".fb2-v { margin: 0; }\n"
                                  ".fb2-subtitle { font-weight: bold; }\n"
                                  ".fb2-notes { margin-top: 3em; border-top: 1px solid; font-size: smaller; }\n"
                                  "a.fb2-note { vertical-align: super; font-size: smaller; }\n"
                                  "@media print { .fb2-body > section + section { break-before: page; } }\n";

// An id of the book as the document has it: a name of its own, never one of ours.
std::string DocumentId(std::string_view id)
{
    // "n1" becomes "fb2-n1". Anything that writes an id or links to one has to go through here, or
    // the link would lead nowhere.
    std::string documentId = "fb2-";
    documentId += id;
    return documentId;
}

// Takes the standard alphabet and the URL one, with "-" for "+" and "_" for "/". Other characters
// give -1, "=" and white space among them, so the caller must deal with those two first.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

// White space anywhere is skipped, and the text ends at its first "=".
std::optional<std::string> DecodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    // Gathers six bits per character; four of them make 24 bits, which are three bytes. "TWFu"
    // gives 19, 22, 5, 46 and so the bytes "Man".
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        if (BookText::IsSpace(c))
            continue;
        const int value = Base64Value(c);
        // One foreign character rejects the text as a whole, so no half-decoded picture comes out.
        if (value < 0)
            return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16 & 0xFF);
            out += static_cast<char>(bits >> 8 & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A single left-over character holds six bits, too few for a byte, so the text must be cut
    // short.
    if (count == 1)
        return std::nullopt;
    // Two left-over characters hold 12 bits, the byte above 4 spare ones; three hold 18, the first
    // byte above 10. "TQ" gives 19 and 16, so 1232, and 1232 >> 4 is 77, "M".
    if (count >= 2)
        out += static_cast<char>(bits >> (count == 2 ? 4 : 10) & 0xFF);
    // Of the 18 bits the second byte stands above 2 spare ones: "TWE" gives 79236, and 79236 >> 2
    // ends in the byte 97, "a".
    if (count == 3)
        out += static_cast<char>(bits >> 2 & 0xFF);
    return out;
}

// Looks at direct children only and gives the first. A null node gives null, so calls can be
// nested without a check between them.
xmlNode* Child(xmlNode* node, std::string_view name)
{
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (XmlTree::IsNamed(child, name))
            return child;
    }
    return nullptr;
}

// A body with no name, or with another one, counts as main text.
bool IsNotesBody(const xmlNode* body)
{
    const std::string name = XmlTree::Attribute(body, "name");
    return name == "notes" || name == "comments";
}

// Keeps references to the output and the picture map, so both must outlive it, and the map must be
// filled before Body or Cover is called.
class Fb2Writer {
public:
    Fb2Writer(std::string& out, const std::unordered_map<std::string, std::size_t>& pictures)
        : m_out(out)
        , m_pictures(pictures)
    {
    }

    void Body(xmlNode* body)
    {
        m_out += IsNotesBody(body) ? "<div class=\"fb2-body fb2-notes\">\n" : "<div class=\"fb2-body\">\n";
        // Level 1 makes the body's own title an h1; the titles of its sections then start at h2.
        Children(body, 0, 1, false);
        m_out += "</div>\n";
    }

    void Cover(xmlNode* coverpage)
    {
        m_out += "<div class=\"fb2-cover\">";
        // The coverpage element itself is not written, only what it holds; an image directly in it
        // is a block, as its parent is no paragraph.
        Children(coverpage, 0, 1, false);
        m_out += "</div>\n";
    }

private:
    // The one place where depth grows, so the limit in Node counts levels of the tree, including
    // elements that write no tag.
    void Children(xmlNode* node, int depth, int level, bool inTitle)
    {
        for (xmlNode* child = node->children; child; child = child->next)
            Node(child, depth + 1, level, inTitle);
    }

    // The order of the branches matters: those for titles, lines of a title and table cells must
    // come before the table of mappings, which would otherwise take a title's "p" and a "td"
    // first.
    void Node(xmlNode* node, int depth, int level, bool inTitle)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                BookText::AppendEscaped(m_out, reinterpret_cast<const char*>(node->content), false);
            return;
        }
        // Comments and processing instructions are left out. Past the depth limit an element is
        // dropped with all it holds, which bounds the recursion on deeply nested input.
        if (node->type != XML_ELEMENT_NODE || depth > XmlTree::kMaxDepth)
            return;
        if (XmlTree::IsNamed(node, "title")) {
            std::string tag(1, 'h');
            // HTML has no heading below h6, so deeper titles stay at h6: level 8 gives "h6".
            tag += static_cast<char>('0' + std::min(level, 6));
            Open(node, tag, "fb2-title");
            Children(node, depth, level, true);
            Close(tag);
        } else if (XmlTree::IsNamed(node, "p") && inTitle) {
            // A paragraph may not stand inside an HTML heading, so a title's lines are spans,
            // which the style sheet shows as blocks.
            Open(node, "span", "fb2-line");
            Children(node, depth, level, inTitle);
            Close("span");
        } else if (XmlTree::IsNamed(node, "empty-line")) {
            m_out += "<br>";
        } else if (XmlTree::IsNamed(node, "image")) {
            Image(node);
        } else if (XmlTree::IsNamed(node, "a")) {
            Link(node, depth, level, inTitle);
        } else if (XmlTree::IsNamed(node, "td") || XmlTree::IsNamed(node, "th")) {
            const std::string tag = XmlTree::IsNamed(node, "th") ? "th" : "td";
            // The attributes that shape the table are kept here; an entry in kMappings has no way
            // to name any.
            Open(node, tag, "", {"colspan", "rowspan", "align"});
            Children(node, depth, level, inTitle);
            Close(tag);
        } else if (const Mapping* mapping = MappingOf(node)) {
            Open(node, mapping->tag, mapping->className);
            // Only a section raises the heading level, so a title in a poem or an epigraph has the
            // level of the section around it.
            Children(node, depth, XmlTree::IsNamed(node, "section") ? level + 1 : level, inTitle);
            Close(mapping->tag);
        } else {
            Children(node, depth, level, inTitle); // its content stands without it
        }
    }

    static const Mapping* MappingOf(const xmlNode* node)
    {
        const auto found = std::find_if(kMappings.begin(), kMappings.end(),
                                        [node](const Mapping& mapping) { return XmlTree::IsNamed(node, mapping.fb2); });
        // The pointer is into a constant table, so it stays good for the whole run.
        return found != kMappings.end() ? &*found : nullptr;
    }

    // The start tag, with the element's id and the attributes kept of it.
    void Open(const xmlNode* node, std::string_view tag, std::string_view className,
              std::initializer_list<std::string_view> kept = {}, std::string_view href = {})
    {
        m_out += '<';
        m_out += tag;
        if (!className.empty()) {
            m_out += " class=\"";
            m_out += className;
            m_out += '"';
        }
        const std::string id = XmlTree::Attribute(node, "id");
        // An element without an id gets no attribute, as a bare "fb2-" would be shared by several
        // elements.
        if (!id.empty())
            Attribute("id", DocumentId(id));
        for (const std::string_view name : kept) {
            const std::string value = XmlTree::Attribute(node, name);
            if (!value.empty())
                Attribute(name, value);
        }
        if (!href.empty())
            Attribute("href", href);
        m_out += '>';
    }

    void Close(std::string_view tag)
    {
        m_out += "</";
        m_out += tag;
        m_out += '>';
    }

    // Values from the book go through the escaping here, while `name` is written as it is and so
    // must come from the code.
    void Attribute(std::string_view name, std::string_view value)
    {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        BookText::AppendEscaped(m_out, value, true);
        m_out += '"';
    }

    // A note, a place in the book, or a web or mail address; any other link is only text.
    void Link(xmlNode* node, int depth, int level, bool inTitle)
    {
        const std::string href = XmlTree::Attribute(node, "href");
        std::string target;
        if (href.starts_with('#') && href.size() > 1) {
            target = "#";
            // The fragment is decoded to get the id as the book wrote it, prefixed, and encoded
            // again: "#a%20b" becomes the id "fb2-a b" and the link "#fb2-a%20b".
            target += BookPath::PercentEncodePath(DocumentId(BookPath::PercentDecode(href.substr(1))));
        } else {
            const std::string scheme = href.substr(0, std::min(href.find(':'), href.size()));
            if (scheme == "http" || scheme == "https" || scheme == "mailto")
                target = href;
        }
        if (target.empty()) {
            // The text stays, without an "a" around it.
            Children(node, depth, level, inTitle);
            return;
        }
        Open(node, "a", XmlTree::Attribute(node, "type") == "note" ? "fb2-note" : "", {}, target);
        Children(node, depth, level, inTitle);
        Close("a");
    }

    // A picture of the book's own, by "#id"; one standing between paragraphs is a block.
    void Image(const xmlNode* node)
    {
        const std::string href = XmlTree::Attribute(node, "href");
        const auto picture = href.starts_with('#') ? m_pictures.find(href.substr(1)) : m_pictures.end();
        // A picture that is missing, or that ReadPictures turned down, leaves nothing behind, not
        // even its alt text.
        if (picture == m_pictures.end())
            return;
        const bool block = !XmlTree::IsNamed(node->parent, "p") && !XmlTree::IsNamed(node->parent, "v");
        if (block)
            m_out += "<div class=\"fb2-image\">";
        // The address is made from the picture's index in the book's list, not from its id, so
        // that list must keep its order.
        m_out += "<img src=\"/" + BookPath::PicturePath(picture->second) + '"';
        Attribute("alt", XmlTree::Attribute(node, "alt"));
        const std::string id = XmlTree::Attribute(node, "id");
        if (!id.empty())
            Attribute("id", DocumentId(id));
        m_out += '>';
        if (block)
            m_out += "</div>\n";
    }

    std::string& m_out;
    const std::unordered_map<std::string, std::size_t>& m_pictures;
};

// The book's pictures, each decoded and sized before anything draws it, within the limits
// of a book's zip.
void ReadPictures(xmlNode* root, std::vector<BookPicture>& pictures, std::unordered_map<std::string, std::size_t>& byId)
{
    const ZipLimits limits;
    std::uint64_t total = 0;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (!XmlTree::IsNamed(node, "binary") || pictures.size() >= limits.maxEntries)
            continue;
        const std::string id = XmlTree::Attribute(node, "id");
        // The first accepted picture keeps the id; after a rejected one, a later binary with the
        // same id still gets its chance.
        if (id.empty() || byId.count(id))
            continue;
        std::optional<std::string> bytes = DecodeBase64(XmlTree::Text(node));
        const std::optional<PictureHeader> header = bytes ? ReadPictureHeader(*bytes) : std::nullopt;
        // The total is raised even when that takes it over the limit, and it never falls, so later
        // pictures are refused too. One too large by itself is not counted, as the test before it
        // ends the condition.
        if (!header || bytes->size() > limits.maxEntryBytes || (total += bytes->size()) > limits.maxTotalBytes)
            continue;
        byId.emplace(id, pictures.size());
        pictures.push_back({std::string(header->mimeType), std::move(*bytes)});
    }
}

} // namespace

std::optional<Fb2Book> ReadFb2Book(std::string_view xml, std::string_view title)
{
    // Asked before parsing, because the tree takes the memory as it is built; the limit is 3 * 256
    // MiB, or 768 MiB.
    if (EstimatedTreeBytes(xml) > kMaxTreeBytes)
        return std::nullopt;
    const XmlTree::Doc doc = XmlTree::ParseXml(xml);
    xmlNode* root = doc ? XmlTree::Root(doc.get()) : nullptr;
    if (!XmlTree::IsNamed(root, "FictionBook"))
        return std::nullopt;

    Fb2Book book;
    std::unordered_map<std::string, std::size_t> pictureIds;
    ReadPictures(root, book.pictures, pictureIds);

    xmlNode* titleInfo = Child(Child(root, "description"), "title-info");
    const xmlNode* titleNode = Child(titleInfo, "book-title");
    // Copied into a string at once, since the text it is trimmed from is a temporary that ends
    // with this statement.
    const std::string bookTitle(titleNode ? BookText::Trim(XmlTree::Text(titleNode)) : std::string_view());
    BookText::AppendDocumentStart(book.document, bookTitle.empty() ? title : bookTitle, kDocumentStyle);
    Fb2Writer writer(book.document, pictureIds);
    if (xmlNode* coverpage = Child(titleInfo, "coverpage"))
        writer.Cover(coverpage);
    // The notes come after the text that refers to them, wherever the book put them.
    bool anyBody = false;
    // Two passes over the same children, main text first: bodies in the order notes, A, B come out
    // as A, B, notes.
    for (const bool notes : {false, true}) {
        for (xmlNode* node = root->children; node; node = node->next) {
            if (XmlTree::IsNamed(node, "body") && IsNotesBody(node) == notes) {
                writer.Body(node);
                anyBody = true;
            }
        }
    }
    book.document += "</body></html>\n";
    // A book with only notes still counts as having a body. The size is known only now, with the
    // markup and escapes added to the text.
    if (!anyBody || book.document.size() > kMaxDocumentBytes)
        return std::nullopt;
    return book;
}
