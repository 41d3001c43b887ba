#include "formats/ServedBook.h"

#include "formats/BookPath.h"
#include "formats/CssScope.h"
#include "formats/EpubDocument.h"
#include "formats/TextBook.h"

#include <algorithm>
#include <fstream>

namespace {

constexpr std::uint64_t kMaxTextBytes = ZipLimits{}.maxEntryBytes;

std::string BaseTitle(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

// Files that could run scripts as a document (a chapter's own page) are served as text:
// they are only ever shown through the generated document.
std::string MimeTypeForExtension(std::string_view extension)
{
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        {"css", "text/css"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"bmp", "image/bmp"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
        {"ogg", "audio/ogg"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
    };
    for (const auto& [known, type] : kTypes) {
        if (known == extension)
            return std::string(type);
    }
    return "application/octet-stream";
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxTextBytes)
        return false;
    file.seekg(0);
    out.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(file.read(out.data(), size));
}

} // namespace

std::unique_ptr<CServedBook> CServedBook::Open(const std::string& path, BookFormat format)
{
    if (format == BookFormat::Epub)
        return OpenEpub(CZipBook::Open(path));
    std::string bytes;
    if (format != BookFormat::Text || !ReadFile(path, bytes))
        return nullptr;
    return OpenText(bytes, BaseTitle(path));
}

std::unique_ptr<CServedBook> CServedBook::OpenEpub(std::unique_ptr<CZipBook> zip)
{
    if (!zip)
        return nullptr;
    const std::optional<std::string> container = zip->Read("META-INF/container.xml");
    const std::optional<std::string> packagePath = container ? ParseContainer(*container) : std::nullopt;
    const std::optional<std::string> packageXml = packagePath ? zip->Read(*packagePath) : std::nullopt;
    std::optional<EpubPackage> package = packageXml ? ParsePackage(*packageXml, *packagePath) : std::nullopt;
    if (!package)
        return nullptr;
    std::vector<ContentsEntry> contents;
    if (const EpubItem* navigation = NavigationItem(*package)) {
        if (const std::optional<std::string> xhtml = zip->Read(navigation->path)) {
            AddLandmarks(*package, *xhtml, navigation->path);
            contents = ReadNavigationContents(*xhtml, navigation->path);
        }
    }
    if (contents.empty()) {
        if (const EpubItem* ncx = NcxItem(*package)) {
            if (const std::optional<std::string> xml = zip->Read(ncx->path))
                contents = ReadNcxContents(*xml, ncx->path);
        }
    }
    const CZipBook& entries = *zip;
    // Encrypted chapters would show as noise: they are left out like missing ones.
    const std::optional<std::string> encryption = zip->Read("META-INF/encryption.xml");
    const std::unordered_set<std::string> encrypted = encryption ? ParseEncryption(*encryption) : std::unordered_set<std::string>();
    std::optional<std::string> document = BuildEpubDocument(
        *package, [&](const std::string& name) {
            return encrypted.count(name) ? std::nullopt : entries.Read(name);
        },
        &contents);
    if (!document)
        return nullptr;
    std::unique_ptr<CServedBook> book(new CServedBook);
    book->m_zip = std::move(zip);
    book->m_package = std::move(*package);
    book->m_document = std::move(*document);
    book->m_contents = std::move(contents);
    return book;
}

std::unique_ptr<CServedBook> CServedBook::OpenText(std::string_view bytes, std::string_view title)
{
    if (bytes.size() > kMaxTextBytes)
        return nullptr;
    std::unique_ptr<CServedBook> book(new CServedBook);
    book->m_document = BuildTextBookPage(DecodeTextBook(bytes), title);
    return book;
}

std::optional<ServedReply> CServedBook::Entry(std::string_view name, std::string_view scope) const
{
    if (!m_zip || !BookPath::IsSafeEntryName(name))
        return std::nullopt;
    std::optional<std::string> data = m_zip->Read(name);
    if (!data)
        return std::nullopt;
    ServedReply reply{MimeTypeOf(name), std::move(*data)};
    if (reply.mimeType == "text/css" && IsSectionId(scope)) {
        std::string selector(1, '#');
        selector += scope;
        reply.body = ScopeStyleSheet(reply.body, selector);
    }
    return reply;
}

std::string CServedBook::MimeTypeOf(std::string_view name) const
{
    const auto item = std::find_if(m_package.manifest.begin(), m_package.manifest.end(),
                                   [name](const EpubItem& candidate) { return candidate.path == name; });
    // The manifest's type for pictures, fonts and style sheets; never a document type.
    if (item != m_package.manifest.end()) {
        const std::string& type = item->mediaType;
        if (type.rfind("image/", 0) == 0 || type.rfind("font/", 0) == 0 || type.rfind("audio/", 0) == 0
            || type.rfind("video/", 0) == 0 || type == "text/css")
            return type;
    }
    return MimeTypeForExtension(BookPath::LowerExtension(name));
}
