// Fuzz target: the container and package readers, the contents readers and the document
// builder with its style sheet scoping. The input up to its first NUL byte is read as
// container.xml and as the package file; the rest (or the whole input when there is no NUL) is
// every chapter and style sheet the package names, and its navigation document and NCX.

#include "formats/BookContents.h"
#include "formats/CssScope.h"
#include "formats/EpubDocument.h"
#include "formats/EpubPackage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view package = input.substr(0, split);
    const std::string chapter(split == std::string_view::npos ? input : input.substr(split + 1));

    ParseContainer(package);
    const auto parsed = ParsePackage(package, "OEBPS/content.opf");
    std::vector<ContentsEntry> contents = ReadNavigationContents(chapter, "OEBPS/nav.xhtml");
    const std::vector<ContentsEntry> ncx = ReadNcxContents(chapter, "OEBPS/toc.ncx");
    contents.insert(contents.end(), ncx.begin(), ncx.end());
    if (parsed) {
        BuildEpubDocument(
            *parsed, [&chapter](const std::string&) { return std::optional<std::string>(chapter); }, &contents);
    }
    ScopeStyleSheet(chapter, "#fx-1");
    RewriteCssUrls(chapter, [](std::string_view reference) { return std::string(reference) + "x"; });
    return 0;
}
