#include "formats/BookFormat.h"

#include "formats/BookPath.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr std::string_view kPdfSignature = "%PDF-";
constexpr std::string_view kZipSignature("PK\x03\x04", 4);
// A Palm database names its type and creator at 60; a DjVu file its form at 12.
constexpr std::size_t kMobiTypeAt = 60;
constexpr std::string_view kMobiType = "BOOKMOBI";
constexpr std::string_view kDjvuSignature = "AT&TFORM";
constexpr std::size_t kDjvuFormAt = 12;
constexpr std::size_t kSignatureBytes = kMobiTypeAt + kMobiType.size();

bool IsMobi(std::string_view start)
{
    return start.size() >= kSignatureBytes && start.substr(kMobiTypeAt, kMobiType.size()) == kMobiType;
}

bool IsDjvu(std::string_view start)
{
    const std::string_view form = start.size() >= kDjvuFormAt + 4 ? start.substr(kDjvuFormAt, 4) : "";
    return start.starts_with(kDjvuSignature) && (form == "DJVU" || form == "DJVM");
}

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
    // Like an EPUB, a Kindle book or a DjVu file is known by its content too.
    if (extension == "mobi" || extension == "azw" || extension == "azw3")
        return IsMobi(firstBytes) ? BookFormat::Mobi : BookFormat::NotABook;
    if (extension == "djvu" || extension == "djv")
        return IsDjvu(firstBytes) ? BookFormat::Djvu : BookFormat::NotABook;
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
