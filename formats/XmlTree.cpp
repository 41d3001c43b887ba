/*
 * Parses XML or HTML held in memory into libxml2 trees and reads names, attributes and text back
 * out of them. The Doc returned by a parse function owns the whole tree; the node pointers that
 * Root and the walkers hand out only borrow from it and end with it. The walkers recurse and stop
 * at a shared depth limit, so a deeply nested book cannot exhaust the stack.
 */
#include "formats/XmlTree.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <mutex>

namespace XmlTree {

namespace {

// Entities are left as references (no XML_PARSE_NOENT), outside DTDs are never loaded
// (no XML_PARSE_DTDLOAD), nothing is fetched (XML_PARSE_NONET).
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
constexpr int kHtmlOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;

// libxml2 sets up its global tables once, and not safely from two threads at a time: books
// are parsed away from the window's thread.
void InitParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 takes the length as an int; a larger size would be cut by the cast, so both parsers
// refuse such text first.
bool FitsInt(std::string_view text)
{
    return text.size() <= static_cast<std::size_t>(INT_MAX);
}

bool EqualsIgnoringCase(const xmlChar* name, std::string_view wanted)
{
    if (!name)
        return false;
    std::size_t i = 0;
    for (; name[i] && i < wanted.size(); ++i) {
        char a = static_cast<char>(name[i]);
        char b = wanted[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    // Both must have ended together: "p" against "pre" leaves the loop at 1 with two characters
    // still wanted, and is no match.
    return !name[i] && i == wanted.size();
}

void Visit(xmlNode* node, const std::function<void(xmlNode*)>& visit, int depth)
{
    if (depth > kMaxDepth)
        return;
    visit(node);
    // The children are read after visit returns, and next after the child's whole subtree is done.
    // A callback may therefore change what is below its node, but must not free or unlink the node
    // itself.
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            Visit(child, visit, depth + 1);
    }
}

void CollectText(const xmlNode* node, std::string& out, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const xmlNode* child = node->children; child; child = child->next) {
        // Entity references left in the tree are neither text nor elements, so they add nothing to
        // the result.
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            out += reinterpret_cast<const char*>(child->content);
        else if (child->type == XML_ELEMENT_NODE)
            CollectText(child, out, depth + 1);
    }
}

} // namespace

Doc ParseXml(std::string_view text)
{
    if (!FitsInt(text))
        return nullptr;
    InitParser();
    xmlParserCtxt* context = xmlNewParserCtxt();
    if (!context)
        return nullptr;
    Doc doc(xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr, kXmlOptions));
    // Read before the context is freed. A tree can exist even for text that is not well-formed;
    // returning nullptr then lets doc free it.
    const bool wellFormed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    if (!wellFormed || !doc || !xmlDocGetRootElement(doc.get()))
        return nullptr;
    return doc;
}

Doc ParseHtml(std::string_view text)
{
    if (!FitsInt(text))
        return nullptr;
    InitParser();
    // The encoding is stated rather than guessed, so callers must pass UTF-8.
    Doc doc(htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kHtmlOptions));
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return nullptr;
    return doc;
}

xmlNode* Root(xmlDoc* doc)
{
    return xmlDocGetRootElement(doc);
}

bool IsNamed(const xmlNode* node, std::string_view localName)
{
    return node && node->type == XML_ELEMENT_NODE && EqualsIgnoringCase(node->name, localName);
}

// The first match in document order wins, whatever its prefix. A missing attribute and an empty
// one both give "".
std::string Attribute(const xmlNode* node, std::string_view localName)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return {};
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (!EqualsIgnoringCase(attribute->name, localName))
            continue;
        std::string value;
        // A value can be split into several nodes around entity references; its text parts are
        // joined and the references left out.
        for (const xmlNode* part = attribute->children; part; part = part->next) {
            if (part->type == XML_TEXT_NODE && part->content)
                value += reinterpret_cast<const char*>(part->content);
        }
        return value;
    }
    return {};
}

std::string Text(const xmlNode* node)
{
    std::string out;
    CollectText(node, out, 0);
    return out;
}

void ForEachElement(xmlNode* node, const std::function<void(xmlNode*)>& visit)
{
    if (node)
        Visit(node, visit, 0);
}

} // namespace XmlTree
