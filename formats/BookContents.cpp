/*
 * Turns an EPUB's own table of contents into a flat list of entries, and picks from the entries'
 * offsets the one being read. Both readers parse the text into an XML tree, walk its nested lists
 * or points depth first and append to one shared vector, so a parent stands before its children
 * and nesting survives only as a number. Titles are folded and targets resolved on the way;
 * untitled entries are dropped at the end. The two offset functions are separate from the parsing
 * and share one slack, so that they agree on which entry has been reached.
 */
#include "formats/BookContents.h"

#include "formats/BookPath.h"
#include "formats/XmlTree.h"

#include <algorithm>
#include <functional>

namespace {

// A line this far below the top of the view still counts as at the top: a jump puts an
// entry's place at the top, and the engine may stand a pixel off it.
constexpr int kTopSlack = 4;

// A run of white space is remembered and written as one space only when another character follows,
// so none is left at either end: " Part \n One " becomes "Part One".
std::string Folded(std::string_view text)
{
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::string TargetOf(std::string_view base, std::string_view reference)
{
    // A reference that leads outside the book, or cannot be resolved, gives an empty target; the
    // entry itself stays in the list with its title.
    const auto target = BookPath::Resolve(base, reference);
    if (!target || target->external)
        return {};
    return target->fragment.empty() ? target->path : target->path + "#" + target->fragment;
}

bool HasTocType(const xmlNode* nav)
{
    // The attribute is a space-separated list of words and one must match whole: "landmarks toc"
    // matches, "toc-brief" does not.
    const std::string type = XmlTree::Attribute(nav, "type");
    std::size_t start = 0;
    while (start <= type.size()) {
        const std::size_t end = std::min(type.find(' ', start), type.size());
        if (type.substr(start, end - start) == "toc")
            return true;
        start = end + 1;
    }
    return false;
}

xmlNode* FirstChild(xmlNode* node, std::string_view name)
{
    // Looks at direct children, not deeper ones, and takes a null node as having none, so a lookup
    // can be chained on one that found nothing.
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (XmlTree::IsNamed(child, name))
            return child;
    }
    return nullptr;
}

// The <li> items of an <ol> (or <ul>), each with its label (an <a> or a <span>) and its own list.
void ReadNavList(xmlNode* list, std::string_view base, int depth, std::vector<ContentsEntry>& out)
{
    if (depth >= XmlTree::kMaxDepth)
        return;
    // The vector is shared by the whole recursion, so the cap counts entries of the entire tree,
    // not of this list.
    for (xmlNode* item = list->children; item && out.size() < kMaxContentsEntries; item = item->next) {
        if (!XmlTree::IsNamed(item, "li"))
            continue;
        // An item with neither link nor span adds no entry, so its nested lists stay at its own
        // depth instead of leaving a gap.
        int childDepth = depth;
        if (xmlNode* link = FirstChild(item, "a")) {
            out.push_back({Folded(XmlTree::Text(link)), depth, TargetOf(base, XmlTree::Attribute(link, "href"))});
            childDepth = depth + 1;
        } else if (xmlNode* label = FirstChild(item, "span")) {
            out.push_back({Folded(XmlTree::Text(label)), depth, {}});
            childDepth = depth + 1;
        }
        for (const char* name : {"ol", "ul"}) {
            if (xmlNode* nested = FirstChild(item, name))
                ReadNavList(nested, base, childDepth, out);
        }
    }
}

void ReadNavPoints(xmlNode* parent, std::string_view base, int depth, std::vector<ContentsEntry>& out)
{
    // Depth grows with each nested navPoint, so this bounds the recursion; points nested deeper
    // are left out.
    if (depth >= XmlTree::kMaxDepth)
        return;
    for (xmlNode* point = parent->children; point && out.size() < kMaxContentsEntries; point = point->next) {
        if (!XmlTree::IsNamed(point, "navPoint"))
            continue;
        xmlNode* label = FirstChild(point, "navLabel");
        xmlNode* content = FirstChild(point, "content");
        xmlNode* text = FirstChild(label, "text");
        // Pushed even without a title, so it still counts towards the cap until Titled removes it.
        out.push_back({text ? Folded(XmlTree::Text(text)) : std::string(), depth,
                       content ? TargetOf(base, XmlTree::Attribute(content, "src")) : std::string()});
        ReadNavPoints(point, base, depth + 1, out);
    }
}

// Entries without a title cannot be told apart in the list.
std::vector<ContentsEntry> Titled(std::vector<ContentsEntry> entries)
{
    // The depths of the remaining entries are not adjusted: children of a removed entry keep
    // theirs and may follow an entry more than one level above them.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const ContentsEntry& e) { return e.title.empty(); }),
                  entries.end());
    return entries;
}

} // namespace

std::vector<ContentsEntry> ReadNavigationContents(std::string_view navigationXhtml, std::string_view navigationPath)
{
    std::vector<ContentsEntry> entries;
    const XmlTree::Doc doc = XmlTree::ParseXml(navigationXhtml);
    if (!doc)
        return entries;
    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* nav) {
        // Once a toc nav has given entries, later ones are ignored; one without a list leaves the
        // vector empty, and the next gets its turn.
        if (!entries.empty() || !XmlTree::IsNamed(nav, "nav") || !HasTocType(nav))
            return;
        if (xmlNode* list = FirstChild(nav, "ol"))
            ReadNavList(list, navigationPath, 0, entries);
    });
    return Titled(std::move(entries));
}

std::vector<ContentsEntry> ReadNcxContents(std::string_view ncxXml, std::string_view ncxPath)
{
    std::vector<ContentsEntry> entries;
    const XmlTree::Doc doc = XmlTree::ParseXml(ncxXml);
    if (!doc)
        return entries;
    // The navMap must be a direct child of the root element; without one the result is empty.
    if (xmlNode* map = FirstChild(XmlTree::Root(doc.get()), "navMap"))
        ReadNavPoints(map, ncxPath, 0, entries);
    return Titled(std::move(entries));
}

int CurrentContentsEntry(const std::vector<int>& offsets, int top)
{
    int current = -1;
    // Means nothing while current is -1, which is why the first entry that qualifies is taken
    // whatever its offset, even zero or below.
    int best = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // The entry placed lowest at or above the line; of several at one place, the first.
        if (offsets[i] <= top + kTopSlack && (current < 0 || offsets[i] > best)) {
            current = static_cast<int>(i);
            best = offsets[i];
        }
    }
    return current;
}

int ContentsPartEnd(const std::vector<int>& offsets, int top, int end)
{
    // Offsets may be out of order, so all are looked at. With offsets 0, 500 and 900, top 498 and
    // end 2000, the line is 502: 500 counts as reached and the part ends at 900.
    for (const int offset : offsets) {
        if (offset > top + kTopSlack)
            end = std::min(end, offset);
    }
    return end;
}
