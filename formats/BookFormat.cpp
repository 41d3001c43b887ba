#include "formats/BookFormat.h"

#include "formats/BookPath.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr std::string_view kPdfSignature = "%PDF-";
constexpr std::string_view kZipSignature("PK\x03\x04", 4);
constexpr std::size_t kSignatureBytes = std::max(kPdfSignature.size(), kZipSignature.size());

} // namespace

BookFormat FormatOf(std::string_view firstBytes, std::string_view fileName)
{
    if (firstBytes.starts_with(kPdfSignature))
        return BookFormat::Pdf;
    const std::string extension = BookPath::LowerExtension(fileName);
    if (extension == "pdf" && firstBytes.empty())
        return BookFormat::Pdf;
    // An EPUB is a zip: one that is not is refused here, as the EPUB reader would refuse it;
    // so is a zipped FictionBook.
    if (extension == "epub")
        return firstBytes.starts_with(kZipSignature) ? BookFormat::Epub : BookFormat::NotABook;
    if (extension == "zip" && BookPath::LowerExtension(fileName.substr(0, fileName.size() - 4)) == "fb2")
        return firstBytes.starts_with(kZipSignature) ? BookFormat::Fb2 : BookFormat::NotABook;
    if (extension == "txt")
        return BookFormat::Text;
    if (extension == "fb2")
        return BookFormat::Fb2;
    if (extension == "cbz" || extension == "cbt" || extension == "cb7" || extension == "cbr")
        return BookFormat::Comic;
    return BookFormat::Html;
}

BookFormat FormatOfFile(const std::string& path)
{
    // Asked before the file is opened: a pipe or a device may never answer a read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return BookFormat::NotABook;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return BookFormat::NotABook;
    std::string start(kSignatureBytes, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    if (file.bad())
        return BookFormat::NotABook;
    start.resize(static_cast<std::size_t>(file.gcount()));
    return FormatOf(start, path);
}
