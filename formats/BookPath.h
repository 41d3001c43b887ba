#pragma once
// Paths inside a book's zip and the references between its files. Entry names are UTF-8,
// "/"-separated, relative to the zip's root; references are URLs, percent-encoded.

#include <optional>
#include <string>
#include <string_view>

namespace BookPath {

// Whether name can be an entry of the book: not empty, not absolute, no "." or ".." step,
// no empty step, no backslash or control character.
bool IsSafeEntryName(std::string_view name);

// The folder part of an entry name, with its trailing "/" ("" for an entry at the root).
std::string_view Folder(std::string_view entry);

// The extension of the name's last "/"-separated step, without its dot, in ASCII lower case;
// "" for none.
std::string LowerExtension(std::string_view name);

std::string PercentDecode(std::string_view text);
// An entry name as a URL path: every byte but unreserved ones and "/" percent-encoded.
std::string PercentEncodePath(std::string_view path);

// Where a reference made in the entry `base` leads.
struct Target {
    bool external = false; // has a scheme of its own (http:, mailto:, data:...): `url` holds it
    std::string url;
    std::string path; // the entry, for a reference inside the book
    std::string fragment; // decoded, without "#"
};
// Nothing for a reference that climbs out of the zip's root.
std::optional<Target> Resolve(std::string_view base, std::string_view reference);

// Where a generated document serves the book's picture number n (a FictionBook's, a comic's
// page), without the leading "/"; and n back from such a path.
std::string PicturePath(std::size_t n);
std::optional<std::size_t> PictureNumber(std::string_view path);

} // namespace BookPath
