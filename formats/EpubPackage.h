#pragma once
// The package of an EPUB (2 or 3): META-INF/container.xml names the package file, whose
// manifest lists the book's files and whose spine gives the reading order.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct EpubItem {
    std::string id;
    std::string path; // the entry in the zip
    std::string mediaType;
    std::string properties; // EPUB 3: "nav" marks the navigation document
};

struct EpubSpineItem {
    std::size_t item; // index into the manifest
    bool linear;
};

struct EpubPackage {
    std::string title; // dc:title, or ""
    std::vector<EpubItem> manifest;
    std::vector<EpubSpineItem> spine; // each file once, at its first place
    // Entries named as cover or title page (by the EPUB 2 guide or the EPUB 3 landmarks).
    std::unordered_set<std::string> frontPaths;
    // Indices into manifest in reading order: the spine's linear items, then the others
    // (linear="no"), except a cover or title page, which stays in place.
    std::vector<std::size_t> readingOrder;
};

// The limits on a package that the zip's limits do not already give.
constexpr std::size_t kMaxManifestItems = 10000;

// The package file's entry named by container.xml; nothing when the file is not well-formed
// or names none.
std::optional<std::string> ParseContainer(std::string_view containerXml);

// The entries that META-INF/encryption.xml lists as encrypted (by DRM, or fonts obfuscated
// by their publisher): they cannot be read as they are.
std::unordered_set<std::string> ParseEncryption(std::string_view encryptionXml);

// Nothing when the package file is not well-formed XML or has no manifest and spine.
std::optional<EpubPackage> ParsePackage(std::string_view packageXml, std::string_view packagePath);

// The package's EPUB 3 navigation document, if it has one.
const EpubItem* NavigationItem(const EpubPackage& package);
// The package's EPUB 2 NCX (its contents), if it has one.
const EpubItem* NcxItem(const EpubPackage& package);
// Takes the cover and title page that the navigation document's landmarks name into the
// package's front pages, and orders it again.
void AddLandmarks(EpubPackage& package, std::string_view navigationXhtml, std::string_view navigationPath);
