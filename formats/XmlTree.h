#pragma once
// libxml2 as the book parsers use it: never the network, never an outside DTD or entity,
// errors kept off the console; and small helpers over its tree.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace XmlTree {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Nothing unless text is well-formed XML.
Doc ParseXml(std::string_view text);
// Whatever an HTML parser makes of text (its errors recovered); nothing only when it makes
// no tree at all.
Doc ParseHtml(std::string_view text);

xmlNode* Root(xmlDoc* doc);
// Whether node is an element with this local name (any namespace; ASCII case ignored).
bool IsNamed(const xmlNode* node, std::string_view localName);
// The attribute's value by local name, any namespace, or "".
std::string Attribute(const xmlNode* node, std::string_view localName);
// All the text below node.
std::string Text(const xmlNode* node);
// Calls visit for node and each element below it, in document order, to a bounded depth.
void ForEachElement(xmlNode* node, const std::function<void(xmlNode*)>& visit);

// Below this depth a tree is not followed: deeper content is dropped, the stack stays small.
constexpr int kMaxDepth = 256;

} // namespace XmlTree
