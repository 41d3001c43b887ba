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
    std::string path;       // the entry in the zip
    std::string mediaType;
};

struct EpubPackage {
    std::string title;                 // dc:title, or ""
    std::vector<EpubItem> manifest;
    // Indices into manifest in reading order: the spine's linear items, then the others
    // (linear="no"), except a cover or title page named by the guide, which stays in place.
    // Each item once.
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
