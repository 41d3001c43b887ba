/*
 * Reads three XML files of an EPUB: the container for the package's path, the encryption list for
 * entries that cannot be read, and the package for title, manifest and reading order. Each
 * function parses its text, then visits the elements with a lambda that picks out the ones it
 * needs. ParsePackage resolves hrefs against the package's own path, and works out the reading
 * order only after the whole walk, when all ids and guide entries are known.
 */
#include "books/EpubPackage.h"

#include "books/BookPath.h"
#include "books/XmlTree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Compares whole tokens between single spaces: in "cover title-page" it tests "cover", then
// "title-page", and "cover" does not match "cover-page".
bool HasToken(std::string_view list, std::string_view token)
{
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(' ', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(start, end - start) == token)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> ParseContainer(std::string_view containerXml)
{
    const XmlTree::Doc doc = XmlTree::ParseXml(containerXml);
    if (!doc)
        return std::nullopt;
    std::optional<std::string> found;
    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* node) {
        // The walk goes on after a match, so this check is what makes the first acceptable
        // rootfile win.
        if (found || !XmlTree::IsNamed(node, "rootfile"))
            return;
        const std::string type = XmlTree::Attribute(node, "media-type");
        // Decoded before the name check, so that the check sees the same path that is returned.
        const std::string path = BookPath::PercentDecode(XmlTree::Attribute(node, "full-path"));
        if ((type.empty() || type == "application/oebps-package+xml") && BookPath::IsSafeEntryName(path))
            found = path;
    });
    return found;
}

// XML that does not parse gives an empty set, the same result as a file that lists nothing.
std::unordered_set<std::string> ParseEncryption(std::string_view encryptionXml)
{
    std::unordered_set<std::string> encrypted;
    const XmlTree::Doc doc = XmlTree::ParseXml(encryptionXml);
    if (!doc)
        return encrypted;
    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* node) {
        // The cap counts distinct paths, since a path listed twice is stored once.
        if (!XmlTree::IsNamed(node, "CipherReference") || encrypted.size() >= kMaxManifestItems)
            return;
        // Paths in encryption.xml are relative to the zip's root.
        if (const auto target = BookPath::Resolve("META-INF/encryption.xml", "../" + XmlTree::Attribute(node, "URI")))
            encrypted.insert(target->path);
    });
    return encrypted;
}

std::optional<EpubPackage> ParsePackage(std::string_view packageXml, std::string_view packagePath)
{
    const XmlTree::Doc doc = XmlTree::ParseXml(packageXml);
    if (!doc)
        return std::nullopt;
    EpubPackage package;
    // Maps an item's id to its index in package.manifest, which is what readingOrder stores.
    std::unordered_map<std::string, std::size_t> byId;
    struct ItemRef {
        std::string idref;
        bool linear;
    };
    std::vector<ItemRef> spine;
    std::unordered_set<std::string> frontPaths;  // cover and title page by the guide
    bool hasSpine = false;

    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* node) {
        // The parent check leaves out title elements outside metadata; of several titles the first
        // that is not empty is kept.
        if (XmlTree::IsNamed(node, "title") && package.title.empty() && XmlTree::IsNamed(node->parent, "metadata")) {
            package.title = XmlTree::Text(node);
        } else if (XmlTree::IsNamed(node, "item") && XmlTree::IsNamed(node->parent, "manifest")) {
            if (package.manifest.size() >= kMaxManifestItems)
                return;
            EpubItem item{XmlTree::Attribute(node, "id"), {}, XmlTree::Attribute(node, "media-type")};
            const std::optional<BookPath::Target> target = BookPath::Resolve(packagePath, XmlTree::Attribute(node, "href"));
            // Items without an id, with an unusable or external href, or with an id already seen
            // are dropped, so the first item with an id keeps it.
            if (item.id.empty() || !target || target->external || byId.count(item.id))
                return;
            item.path = target->path;
            // The size before push_back is the index the item is about to get, so the two lines
            // must stay in this order.
            byId.emplace(item.id, package.manifest.size());
            package.manifest.push_back(std::move(item));
        } else if (XmlTree::IsNamed(node, "spine")) {
            hasSpine = true;
        } else if (XmlTree::IsNamed(node, "itemref") && XmlTree::IsNamed(node->parent, "spine")) {
            // Only an exact "no" makes an entry non-linear; a missing attribute counts as linear.
            if (spine.size() < kMaxManifestItems)
                spine.push_back({XmlTree::Attribute(node, "idref"), XmlTree::Attribute(node, "linear") != "no"});
        } else if (XmlTree::IsNamed(node, "reference") && XmlTree::IsNamed(node->parent, "guide")) {
            const std::string type = XmlTree::Attribute(node, "type");
            if (HasToken(type, "cover") || HasToken(type, "title-page")) {
                if (const auto target = BookPath::Resolve(packagePath, XmlTree::Attribute(node, "href")))
                    frontPaths.insert(target->path);
            }
        }
    });
    // A spine element without entries still passes, and gives an empty reading order.
    if (!hasSpine || package.manifest.empty())
        return std::nullopt;

    std::vector<std::size_t> later;
    std::unordered_set<std::size_t> taken;
    // Say cover, notes and ch1 are manifest items 0, 1 and 2, and the spine lists them in that
    // order with the first two non-linear. If the guide names the cover, 0 and 2 are placed at
    // once and 1 waits in later, giving 0, 2, 1.
    for (const ItemRef& ref : spine) {
        const auto it = byId.find(ref.idref);
        // Skips an idref that matches no manifest item, and every repeat of an item already
        // placed.
        if (it == byId.end() || !taken.insert(it->second).second)
            continue;
        if (ref.linear || frontPaths.count(package.manifest[it->second].path))
            package.readingOrder.push_back(it->second);
        else
            later.push_back(it->second);
    }
    package.readingOrder.insert(package.readingOrder.end(), later.begin(), later.end());
    return package;
}
