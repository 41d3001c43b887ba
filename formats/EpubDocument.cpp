#include "formats/EpubDocument.h"

#include "formats/BookText.h"

#include "formats/BookPath.h"
#include "formats/CssScope.h"
#include "formats/XmlTree.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace {

// Shown as they are by the engine: pictures, style sheets, fonts; nothing that runs code or
// frames another document.
constexpr std::array<std::string_view, 14> kVoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"};
// Left out with everything inside them.
constexpr std::array<std::string_view, 15> kDroppedElements = {
    "script", "iframe", "frame", "frameset", "object", "embed", "applet", "base", "meta", "link", "template",
    "xmp", "plaintext", "noembed", "noframes"};
// Their content stands without them: a form would send the book's own page to itself.
constexpr std::array<std::string_view, 4> kUnwrappedElements = {"noscript", "body", "html", "form"};
// srcdoc frames a document that no frame rule covers.
constexpr std::array<std::string_view, 3> kDroppedAttributes = {"srcset", "xmlns", "srcdoc"};
// Attributes naming elements of the same chapter by id, as a list.
constexpr std::array<std::string_view, 8> kIdListAttributes = {
    "for", "headers", "aria-labelledby", "aria-describedby", "aria-controls", "aria-owns", "list", "form"};
// Presentation attributes that may hold url(#id).
constexpr std::array<std::string_view, 8> kUrlAttributes = {
    "fill", "stroke", "clip-path", "mask", "filter", "marker-start", "marker-mid", "marker-end"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "#" and the id: a reference to an element of the document.
std::string Anchor(std::string_view id)
{
    std::string anchor(1, '#');
    anchor += id;
    return anchor;
}

std::string Lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool IsValidName(std::string_view name)
{
    if (name.empty() || name.size() > 128)
        return false;
    const char first = name.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
               || c == '.' || c == ':';
    });
}

bool IsDocumentType(std::string_view mediaType)
{
    return mediaType == "application/xhtml+xml" || mediaType == "text/html" || mediaType == "application/xml"
           || mediaType == "text/xml";
}

// An entity the chapter refers to without declaring it (an XHTML DTD is never loaded): the
// HTML character of that name, or nothing.
void AppendEntity(std::string& out, const xmlNode* reference)
{
    if (const htmlEntityDesc* entity = htmlEntityLookup(reference->name))
        BookText::AppendUtf8(out, entity->value);
}

std::string AttributeValue(const xmlAttr* attribute)
{
    std::string value;
    for (const xmlNode* part = attribute->children; part; part = part->next) {
        if (part->type == XML_TEXT_NODE && part->content)
            value += reinterpret_cast<const char*>(part->content);
        else if (part->type == XML_ENTITY_REF_NODE)
            AppendEntity(value, part);
    }
    return value;
}

std::string AttributeName(const xmlAttr* attribute)
{
    std::string name = reinterpret_cast<const char*>(attribute->name);
    if (attribute->ns && attribute->ns->prefix)
        name = reinterpret_cast<const char*>(attribute->ns->prefix) + (":" + name);
    return name;
}

std::string ElementName(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

xmlNode* ChildNamed(xmlNode* node, std::string_view name)
{
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (XmlTree::IsNamed(child, name))
            return child;
    }
    return nullptr;
}

bool HasToken(std::string_view list, std::string_view token)
{
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(" \t\n\r\f", start);
        if (end == std::string_view::npos)
            end = list.size();
        if (Lowered(list.substr(start, end - start)) == token)
            return true;
        start = end + 1;
    }
    return false;
}

struct Chapter {
    const EpubItem* item = nullptr;
    std::string sectionId;
    XmlTree::Doc doc; // none for a picture in the spine
    std::unordered_map<std::string, std::string> ids; // the chapter's ids as the document has them
};

class DocumentWriter {
public:
    DocumentWriter(std::vector<Chapter>& chapters, const EpubPackage& package, const EntryReader& read)
        : m_chapters(chapters)
        , m_package(package)
        , m_read(read)
    {
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            m_byPath.emplace(chapters[i].item->path, i);
            m_used.insert(chapters[i].sectionId);
        }
        for (Chapter& chapter : chapters)
            CollectIds(chapter);
    }

    // The chapter's section; false when the document would grow too large.
    bool Write(std::size_t index, std::string& out)
    {
        m_current = index;
        m_out = &out;
        const Chapter& chapter = m_chapters[index];
        if (!chapter.doc) {
            out += "<section id=\"" + chapter.sectionId + "\" class=\"fx-chapter\"><img alt=\"\" src=\"";
            BookText::AppendEscaped(out, ResourceUrl(chapter.item->path), true);
            out += "\"></section>\n";
            return out.size() <= kMaxDocumentBytes;
        }
        xmlNode* root = XmlTree::Root(chapter.doc.get());
        xmlNode* body = ChildNamed(root, "body");
        out += "<section id=\"" + chapter.sectionId + "\" class=\"fx-chapter";
        if (body) {
            const std::string classes = XmlTree::Attribute(body, "class");
            if (!classes.empty()) {
                out += ' ';
                BookText::AppendEscaped(out, classes, true);
            }
            out += '"';
            for (const char* name : {"lang", "dir", "style"}) {
                std::string value = XmlTree::Attribute(body, name);
                if (value.empty())
                    continue;
                if (std::string_view(name) == "style")
                    value = RewriteCssUrls(value, [this](std::string_view reference) { return CssReference(reference, Path()); });
                out += std::string(" ") + name + "=\"";
                BookText::AppendEscaped(out, value, true);
                out += '"';
            }
        } else {
            out += '"';
        }
        out += ">\n";
        if (!WriteHead(ChildNamed(root, "head")))
            return false;
        if (body)
            WriteChildren(body, false, 0);
        else
            WriteNode(root, false, 0);
        out += "\n</section>\n";
        return out.size() <= kMaxDocumentBytes;
    }

    // The id in the document of a place in the book ("entry#fragment"); "" for none.
    std::string DocumentId(const std::string& target) const
    {
        const std::size_t hash = target.find('#');
        const auto chapter = m_byPath.find(target.substr(0, hash));
        if (chapter == m_byPath.end())
            return {};
        // A fragment the chapter does not have leads to the chapter's start.
        const auto& ids = m_chapters[chapter->second].ids;
        const auto id = hash == std::string::npos ? ids.end() : ids.find(target.substr(hash + 1));
        return id != ids.end() ? id->second : m_chapters[chapter->second].sectionId;
    }

private:
    void CollectIds(Chapter& chapter)
    {
        if (!chapter.doc)
            return;
        xmlNode* root = XmlTree::Root(chapter.doc.get());
        xmlNode* body = ChildNamed(root, "body");
        XmlTree::ForEachElement(root, [&](xmlNode* node) {
            std::string id = XmlTree::Attribute(node, "id");
            if (id.empty() && XmlTree::IsNamed(node, "a"))
                id = XmlTree::Attribute(node, "name");
            if (id.empty() || chapter.ids.count(id))
                return;
            if (node == body || node == root) {
                chapter.ids.emplace(id, chapter.sectionId);
                return;
            }
            // The first chapter to use an id keeps it; later ones get a name of their own.
            std::string unique = id;
            for (int n = 1; m_used.count(unique); ++n)
                unique = chapter.sectionId + "-" + std::to_string(n) + "-" + id;
            m_used.insert(unique);
            chapter.ids.emplace(id, std::move(unique));
        });
    }

    std::string MappedId(std::size_t chapter, const std::string& id) const
    {
        const auto& ids = m_chapters[chapter].ids;
        const auto it = ids.find(id);
        if (it != ids.end())
            return it->second;
        return id.empty() ? m_chapters[chapter].sectionId : id;
    }

    const std::string& Path() const { return m_chapters[m_current].item->path; }

    static std::string ResourceUrl(const std::string& path)
    {
        std::string url(1, '/');
        url += BookPath::PercentEncodePath(path);
        return url;
    }

    // A link: to a place in the document, or out to the web (the reader's link rule then
    // decides). Nothing for links that cannot be followed in the document.
    std::optional<std::string> LinkTarget(std::string_view reference) const
    {
        const std::optional<BookPath::Target> target = BookPath::Resolve(Path(), reference);
        if (!target)
            return std::nullopt;
        if (target->external) {
            const std::string scheme = Lowered(target->url.substr(0, target->url.find(':')));
            if (scheme == "http" || scheme == "https" || scheme == "mailto")
                return target->url;
            return std::nullopt;
        }
        const auto chapter = m_byPath.find(target->path);
        if (chapter == m_byPath.end())
            return std::nullopt;
        if (target->fragment.empty())
            return Anchor(m_chapters[chapter->second].sectionId);
        const auto& ids = m_chapters[chapter->second].ids;
        const auto it = ids.find(target->fragment);
        return Anchor(it != ids.end() ? it->second : m_chapters[chapter->second].sectionId);
    }

    // A picture, font, style sheet or other file the chapter uses.
    std::optional<std::string> ResourceTarget(std::string_view reference, const std::string& base) const
    {
        const std::optional<BookPath::Target> target = BookPath::Resolve(base, reference);
        if (!target)
            return std::nullopt;
        if (target->external) {
            // Remote files are refused when asked for; scripts never get this far.
            const std::string scheme = Lowered(target->url.substr(0, target->url.find(':')));
            if (scheme == "javascript" || scheme == "vbscript")
                return std::nullopt;
            return target->url;
        }
        std::string url = ResourceUrl(target->path);
        if (!target->fragment.empty())
            url += Anchor(BookPath::PercentEncodePath(target->fragment));
        return url;
    }

    // A reference in a style sheet found at `base`; "#id" names an element of the chapter.
    std::string CssReference(std::string_view reference, const std::string& base) const
    {
        if (!reference.empty() && reference.front() == '#')
            return Anchor(MappedId(m_current, BookPath::PercentDecode(reference.substr(1))));
        return ResourceTarget(reference, base).value_or(std::string());
    }

    std::string IdList(std::string_view list) const
    {
        std::string out;
        std::size_t start = 0;
        while (start < list.size()) {
            std::size_t end = list.find(' ', start);
            if (end == std::string_view::npos)
                end = list.size();
            const std::string token(list.substr(start, end - start));
            if (!token.empty()) {
                if (!out.empty())
                    out += ' ';
                const auto it = m_chapters[m_current].ids.find(token);
                out += it != m_chapters[m_current].ids.end() ? it->second : token;
            }
            start = end + 1;
        }
        return out;
    }

    // A style sheet of the chapter, found at `base` (the chapter itself for its own <style>),
    // bent to the chapter's section.
    std::string ScopedSheet(std::string_view css, const std::string& base) const
    {
        return ScopeStyleSheet(RewriteCssUrls(css, [this, &base](std::string_view reference) { return CssReference(reference, base); }),
                               Anchor(m_chapters[m_current].sectionId));
    }

    // A linked sheet is written where no <svg> can be open, so only "</style>" could end it
    // early: its "<" are written as the escape that CSS reads as the same character in a
    // string, the one place a "<" means something in a style sheet.
    static std::string WithLessThanEscaped(std::string_view sheet)
    {
        std::string out;
        out.reserve(sheet.size());
        for (const char c : sheet) {
            if (c == '<')
                out += "\\3c ";
            else
                out += c;
        }
        return out;
    }

    // The chapter's style sheets in its section, in their order: its own <style> elements,
    // and the sheets it links to written out in place, since the engine takes a sheet in the
    // document at once where each linked one would hold the page up on a request of its
    // own. False when the document would grow too large.
    bool WriteHead(xmlNode* head)
    {
        for (xmlNode* node = head ? head->children : nullptr; node; node = node->next) {
            if (XmlTree::IsNamed(node, "link") && HasToken(XmlTree::Attribute(node, "rel"), "stylesheet")
                && !HasToken(XmlTree::Attribute(node, "rel"), "alternate")) {
                const std::optional<BookPath::Target> target = BookPath::Resolve(Path(), XmlTree::Attribute(node, "href"));
                const std::optional<std::string>* css = target && !target->external ? &StyleSheet(target->path) : nullptr;
                if (css && *css)
                    *m_out += "<style>" + WithLessThanEscaped(ScopedSheet(**css, target->path)) + "</style>\n";
            } else if (XmlTree::IsNamed(node, "style")) {
                WriteStyle(node);
            }
            if (m_out->size() > kMaxDocumentBytes)
                return false;
        }
        return true;
    }

    void WriteStyle(xmlNode* node)
    {
        const std::string type = Lowered(XmlTree::Attribute(node, "type"));
        if (!type.empty() && type != "text/css")
            return;
        // Nothing in it may look like a tag: inside <svg> a <style>'s text is markup.
        const std::string sheet = ScopedSheet(XmlTree::Text(node), Path());
        *m_out += "<style>" + (sheet.find('<') == std::string::npos ? sheet : std::string()) + "</style>\n";
    }

    // The text of a style sheet in the book, read once however many chapters link to it;
    // nothing for an entry that is missing or is not a style sheet.
    const std::optional<std::string>& StyleSheet(const std::string& path)
    {
        const auto known = m_sheets.find(path);
        if (known != m_sheets.end())
            return known->second;
        const auto item = std::find_if(m_package.manifest.begin(), m_package.manifest.end(),
                                       [&path](const EpubItem& candidate) { return candidate.path == path; });
        const bool isSheet = item != m_package.manifest.end() ? item->mediaType == "text/css" : BookPath::LowerExtension(path) == "css";
        return m_sheets.emplace(path, isSheet ? m_read(path) : std::nullopt).first->second;
    }

    void WriteChildren(xmlNode* node, bool foreign, int depth)
    {
        for (xmlNode* child = node->children; child; child = child->next)
            WriteNode(child, foreign, depth + 1);
    }

    void WriteNode(xmlNode* node, bool foreign, int depth)
    {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content)
                BookText::AppendEscaped(*m_out, reinterpret_cast<const char*>(node->content), false);
            return;
        case XML_ENTITY_REF_NODE:
            AppendEntity(*m_out, node);
            return;
        case XML_ELEMENT_NODE:
            break;
        default:
            return; // comments, processing instructions
        }
        if (depth > XmlTree::kMaxDepth)
            return;
        const std::string name = ElementName(node);
        const std::string lower = Lowered(name);
        // Inside <svg> or <math> too: a browser leaves foreign content at the first <p>, <img>,
        // <table> and the like, so whatever follows such an element is HTML again.
        if (OneOf(kDroppedElements, lower))
            return;
        if (lower == "style") {
            WriteStyle(node);
            return;
        }
        if (!foreign && (lower == "head" || lower == "title"))
            return;
        if (OneOf(kUnwrappedElements, lower) || !IsValidName(name)) {
            if (!foreign || IsValidName(name))
                WriteChildren(node, foreign, depth); // its content stands without it
            return;
        }

        const bool entersForeign = !foreign && (lower == "svg" || lower == "math");
        const bool childForeign = (foreign || entersForeign) && lower != "foreignobject";
        const bool isLink = lower == "a" || lower == "area";

        *m_out += '<';
        *m_out += name;
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            const std::string attributeName = AttributeName(attribute);
            const std::string key = Lowered(attributeName);
            if (!IsValidName(attributeName) || key.rfind("on", 0) == 0 || OneOf(kDroppedAttributes, key))
                continue;
            std::optional<std::string> value = AttributeValue(attribute);
            if (key == "id" || (key == "name" && lower == "a")) {
                value = MappedId(m_current, *value);
            } else if (key == "href" || key == "xlink:href") {
                if (isLink)
                    value = LinkTarget(*value);
                else if (!value->empty() && value->front() == '#')
                    value = Anchor(MappedId(m_current, BookPath::PercentDecode(value->substr(1))));
                else
                    value = ResourceTarget(*value, Path());
            } else if (key == "src" || key == "poster" || key == "background") {
                value = ResourceTarget(*value, Path());
            } else if (key == "style" || OneOf(kUrlAttributes, key)) {
                value = RewriteCssUrls(*value, [this](std::string_view reference) { return CssReference(reference, Path()); });
            } else if (OneOf(kIdListAttributes, key)) {
                value = IdList(*value);
            } else if (key == "usemap" && !value->empty() && value->front() == '#') {
                value = Anchor(MappedId(m_current, value->substr(1)));
            }
            if (!value)
                continue;
            *m_out += ' ';
            *m_out += attributeName;
            *m_out += "=\"";
            BookText::AppendEscaped(*m_out, *value, true);
            *m_out += '"';
        }
        if (!foreign && OneOf(kVoidElements, lower)) {
            *m_out += '>';
            return;
        }
        if ((foreign || entersForeign) && !node->children) {
            *m_out += "/>";
            return;
        }
        *m_out += '>';
        WriteChildren(node, childForeign, depth);
        *m_out += "</";
        *m_out += name;
        *m_out += '>';
    }

    std::vector<Chapter>& m_chapters;
    const EpubPackage& m_package;
    const EntryReader& m_read;
    std::unordered_map<std::string, std::optional<std::string>> m_sheets;
    std::unordered_map<std::string, std::size_t> m_byPath;
    std::unordered_set<std::string> m_used;
    std::size_t m_current = 0;
    std::string* m_out = nullptr;
};

// A book is text to reflow: nothing in it may make the page wider than the reader. Every box
// stops at the width it has, margins included (a chapter's "width: 100%" beside its margins
// would overflow); a table's cells may break words so that it can narrow; a long word or
// address breaks where it must; code keeps its lines and scrolls by itself. A chapter's own
// rules are scoped to its section (#fx-N) and so outweigh these where the book sets the same
// property: a cap of its own stays its own.
constexpr char kDocumentStyle[] = "section.fx-chapter { display: block; }\n"
                                  "body { overflow-wrap: anywhere; }\n"
                                  "section.fx-chapter, section.fx-chapter :not(tr, td, th, thead, tbody, tfoot, col, colgroup)"
                                  " { max-width: -webkit-fill-available; }\n"
                                  // A picture narrowed keeps its shape.
                                  "section.fx-chapter img[width][height] { height: auto; }\n"
                                  "section.fx-chapter pre { overflow-x: auto !important; }\n"
                                  "@media print { section.fx-chapter + section.fx-chapter { break-before: page; } }\n";

} // namespace

std::size_t EstimatedTreeBytes(std::string_view chapter)
{
    // A tag gives an element and the text beside it, an attribute a node and its text, an
    // entity reference a node: libxml2 takes up to about this much for each.
    constexpr std::size_t kBytesPerNode = 256;
    std::size_t nodes = 1;
    bool inTag = false;
    char quote = 0;
    bool afterSpace = false;
    for (const char c : chapter) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/';
        if (c == '&') {
            ++nodes;
        } else if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '<') {
            inTag = true;
            ++nodes;
        } else if (inTag && c == '>') {
            inTag = false;
        } else if (inTag && (c == '"' || c == '\'')) {
            quote = c;
        } else if (inTag && afterSpace && !space) {
            ++nodes; // an attribute
        }
        afterSpace = space;
    }
    return chapter.size() + nodes * kBytesPerNode;
}

std::optional<std::string> BuildEpubDocument(const EpubPackage& package, const EntryReader& read,
                                             std::vector<ContentsEntry>* contents)
{
    std::vector<Chapter> chapters;
    std::size_t textBytes = 0;
    std::size_t treeBytes = 0;
    for (const std::size_t index : package.readingOrder) {
        const EpubItem& item = package.manifest.at(index);
        Chapter chapter;
        chapter.item = &item;
        chapter.sectionId = "fx-" + std::to_string(chapters.size());
        if (item.mediaType.rfind("image/", 0) == 0) {
            chapters.push_back(std::move(chapter));
            continue;
        }
        if (!IsDocumentType(item.mediaType))
            continue;
        const std::optional<std::string> text = read(item.path);
        if (!text)
            continue;
        // Every chapter's tree is held until the document is written: a small zip can hold
        // chapters whose trees would take gigabytes, so they are counted before they are made.
        treeBytes += EstimatedTreeBytes(*text);
        if (treeBytes > kMaxTreeBytes)
            return std::nullopt;
        textBytes += text->size();
        chapter.doc = XmlTree::ParseXml(*text);
        if (!chapter.doc)
            chapter.doc = XmlTree::ParseHtml(*text);
        if (!chapter.doc)
            continue;
        chapters.push_back(std::move(chapter));
    }
    if (chapters.empty())
        return std::nullopt;

    std::string out;
    out.reserve(std::min(textBytes + textBytes / 8, kMaxDocumentBytes));
    BookText::AppendDocumentStart(out, package.title, kDocumentStyle);
    DocumentWriter writer(chapters, package, read);
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        if (!writer.Write(i, out))
            return std::nullopt;
    }
    out += "</body></html>\n";
    if (contents) {
        for (ContentsEntry& entry : *contents)
            entry.target = entry.target.empty() ? std::string() : writer.DocumentId(entry.target);
        // An entry leading nowhere in the document is kept when it heads others (a part's
        // title): it then leads to its first child's place.
        for (std::size_t i = contents->size(); i-- > 0;) {
            ContentsEntry& entry = (*contents)[i];
            if (entry.target.empty() && i + 1 < contents->size() && (*contents)[i + 1].depth > entry.depth)
                entry.target = (*contents)[i + 1].target;
        }
        contents->erase(std::remove_if(contents->begin(), contents->end(),
                                       [](const ContentsEntry& entry) { return entry.target.empty(); }),
                        contents->end());
    }
    return out;
}
