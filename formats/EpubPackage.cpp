/*
 * Turns an EPUB's container, encryption and package XML into plain lists of zip entries, with
 * hrefs resolved against the file they stand in. ParseContainer gives the path that ParsePackage
 * needs as its base; ParsePackage collects manifest, spine and front pages in one walk and joins
 * them by id afterwards. The reading order is derived from spine and frontPaths, so a change to
 * either needs OrderReading again, as in AddLandmarks. XML that does not parse gives an empty
 * result or leaves the package as it was.
 */
#include "formats/EpubPackage.h"

#include "formats/BookPath.h"
#include "formats/XmlTree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Whole tokens count: "nav" is found in "cover-image nav" but not in "navigation". Splitting at
// spaces is enough, as an XML parser turns tabs and line breaks typed in an attribute into spaces.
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

// Starts from an empty list, so a second call after frontPaths has grown adds no doubles. Items 0
// (a cover, linear="no"), 1, 2 (linear="no") and 3 give 0, 1, 3, 2; were the cover not in
// frontPaths, 1, 3, 0, 2.
void OrderReading(EpubPackage& package)
{
    package.readingOrder.clear();
    std::vector<std::size_t> later;
    for (const EpubSpineItem& ref : package.spine) {
        if (ref.linear || package.frontPaths.count(package.manifest[ref.item].path))
            package.readingOrder.push_back(ref.item);
        else
            later.push_back(ref.item);
    }
    package.readingOrder.insert(package.readingOrder.end(), later.begin(), later.end());
}

} // namespace

std::optional<std::string> ParseContainer(std::string_view containerXml)
{
    const XmlTree::Doc doc = XmlTree::ParseXml(containerXml);
    if (!doc)
        return std::nullopt;
    std::optional<std::string> found;
    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* node) {
        // The walk goes on after a hit, so later rootfile elements are turned down here and the
        // first usable one stays.
        if (found || !XmlTree::IsNamed(node, "rootfile"))
            return;
        const std::string type = XmlTree::Attribute(node, "media-type");
        // Decoded before the check below, so that an escape such as "%2E%2E" is judged in the form
        // in which the path is used.
        const std::string path = BookPath::PercentDecode(XmlTree::Attribute(node, "full-path"));
        if ((type.empty() || type == "application/oebps-package+xml") && BookPath::IsSafeEntryName(path))
            found = path;
    });
    return found;
}

// XML that does not parse gives an empty set, the same as a list that names nothing.
std::unordered_set<std::string> ParseEncryption(std::string_view encryptionXml)
{
    std::unordered_set<std::string> encrypted;
    const XmlTree::Doc doc = XmlTree::ParseXml(encryptionXml);
    if (!doc)
        return encrypted;
    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* node) {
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
    // Holds indices, which stay right while the manifest grows; pointers into the vector would
    // not.
    std::unordered_map<std::string, std::size_t> byId;
    struct ItemRef {
        std::string idref;
        bool linear;
    };
    // References stay ids until the walk ends, so the manifest need not stand before the spine.
    std::vector<ItemRef> spine;
    bool hasSpine = false;

    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* node) {
        if (XmlTree::IsNamed(node, "title") && package.title.empty() && XmlTree::IsNamed(node->parent, "metadata")) {
            package.title = XmlTree::Text(node);
        } else if (XmlTree::IsNamed(node, "item") && XmlTree::IsNamed(node->parent, "manifest")) {
            if (package.manifest.size() >= kMaxManifestItems)
                return;
            EpubItem item{XmlTree::Attribute(node, "id"), {}, XmlTree::Attribute(node, "media-type"), XmlTree::Attribute(node, "properties")};
            const std::optional<BookPath::Target> target = BookPath::Resolve(packagePath, XmlTree::Attribute(node, "href"));
            // Without an id the spine could not refer to the item; of two items with one id, the
            // first stays.
            if (item.id.empty() || !target || target->external || byId.count(item.id))
                return;
            item.path = target->path;
            // Must come before the push: the size is then the new item's index, and the id has not
            // been moved away yet.
            byId.emplace(item.id, package.manifest.size());
            package.manifest.push_back(std::move(item));
        } else if (XmlTree::IsNamed(node, "spine")) {
            // Noted apart from its itemrefs, so a spine without any is accepted and gives an empty
            // reading order.
            hasSpine = true;
        } else if (XmlTree::IsNamed(node, "itemref") && XmlTree::IsNamed(node->parent, "spine")) {
            if (spine.size() < kMaxManifestItems)
                spine.push_back({XmlTree::Attribute(node, "idref"), XmlTree::Attribute(node, "linear") != "no"});
        } else if (XmlTree::IsNamed(node, "reference") && XmlTree::IsNamed(node->parent, "guide")) {
            const std::string type = XmlTree::Attribute(node, "type");
            if (HasToken(type, "cover") || HasToken(type, "title-page")) {
                if (const auto target = BookPath::Resolve(packagePath, XmlTree::Attribute(node, "href")))
                    package.frontPaths.insert(target->path);
            }
        }
    });
    if (!hasSpine || package.manifest.empty())
        return std::nullopt;

    // A file is shown once, at its first place: items that point into a file already listed
    // (with another id, or with a fragment) are places in it, not more copies of it.
    std::unordered_set<std::string> taken;
    // An idref that the manifest lacks is dropped. When two ids lead to one path, the linear flag
    // of the first reference holds.
    for (const ItemRef& ref : spine) {
        const auto it = byId.find(ref.idref);
        if (it != byId.end() && taken.insert(package.manifest[it->second].path).second)
            package.spine.push_back({it->second, ref.linear});
    }
    OrderReading(package);
    return package;
}

// The first match in manifest order, or null. The pointer is into the manifest, so it lasts only
// while the package lives and its manifest is unchanged; AddLandmarks does not touch that.
const EpubItem* NavigationItem(const EpubPackage& package)
{
    for (const EpubItem& item : package.manifest) {
        if (HasToken(item.properties, "nav"))
            return &item;
    }
    return nullptr;
}

// Found by media type alone, under the same pointer rule as NavigationItem.
const EpubItem* NcxItem(const EpubPackage& package)
{
    for (const EpubItem& item : package.manifest) {
        if (item.mediaType == "application/x-dtbncx+xml")
            return &item;
    }
    return nullptr;
}

// Needs a package whose spine is already filled. The hrefs are relative to the navigation
// document, not to the package file, hence its own path; pages found here join those from the
// guide.
void AddLandmarks(EpubPackage& package, std::string_view navigationXhtml, std::string_view navigationPath)
{
    const XmlTree::Doc doc = XmlTree::ParseXml(navigationXhtml);
    if (!doc)
        return;
    XmlTree::ForEachElement(XmlTree::Root(doc.get()), [&](xmlNode* nav) {
        if (!XmlTree::IsNamed(nav, "nav") || !HasToken(XmlTree::Attribute(nav, "type"), "landmarks"))
            return;
        XmlTree::ForEachElement(nav, [&](xmlNode* link) {
            const std::string type = XmlTree::Attribute(link, "type");
            if (!XmlTree::IsNamed(link, "a") || !(HasToken(type, "cover") || HasToken(type, "titlepage")))
                return;
            if (const auto target = BookPath::Resolve(navigationPath, XmlTree::Attribute(link, "href")); target && !target->external)
                package.frontPaths.insert(target->path);
        });
    });
    OrderReading(package);
}
