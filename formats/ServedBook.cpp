/*
 * Turns a book file into one HTML document plus the pieces that document asks for by name or
 * number. Open picks a route by format, and each route fills only the members its format needs: a
 * zip for EPUB, a map of files for Kindle books, pictures for FictionBook, an archive and its
 * pages for comics. Entry later looks at which of these are filled to decide how a request is
 * answered. A route that fails at a needed step returns null, so no half-made book gets out.
 */
#include "formats/ServedBook.h"

#include "formats/BookPath.h"
#include "formats/ComicBook.h"
#include "formats/EpubDocument.h"
#include "formats/MobiBook.h"
#include "formats/PictureHeader.h"
#include "formats/TextBook.h"

#include <algorithm>
#include <fstream>

namespace {

// A plain file is held to the same limit as a single entry of a zip.
constexpr std::uint64_t kMaxTextBytes = ZipLimits{}.maxEntryBytes;

// Takes the name without folder or last extension: "/books/war.fb2.zip" gives "war.fb2". With no
// slash, rfind returns npos, and adding 1 wraps it to 0, so the whole path is kept; with no dot,
// npos as a length keeps the whole name.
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
    // The comparison is exact, so the extension must come in lower case and without its dot.
    for (const auto& [known, type] : kTypes) {
        if (known == extension)
            return std::string(type);
    }
    // Extensions such as html, xhtml and js are not in the table and end up here.
    return "application/octet-stream";
}

// The size is checked before out is resized, so an oversized file costs no memory. On false, out
// may already have been resized and should not be used. An empty file succeeds with an empty
// string.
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

// A zipped FictionBook's one .fb2 file.
std::optional<std::string> ReadZippedFb2(const std::string& path)
{
    const std::unique_ptr<CArchiveBook> zip = CArchiveBook::Open(path);
    if (!zip)
        return std::nullopt;
    const std::vector<ArchiveEntry>& entries = zip->Entries();
    const auto isFb2 = [](const ArchiveEntry& entry) { return BookPath::LowerExtension(entry.name) == "fb2"; };
    // With several .fb2 files there is no telling which is the book, so only a single one is
    // accepted. This count also makes it right to dereference the find_if result below.
    if (std::count_if(entries.begin(), entries.end(), isFb2) != 1)
        return std::nullopt;
    return zip->Read(*std::find_if(entries.begin(), entries.end(), isFb2));
}

} // namespace

std::unique_ptr<CServedBook> CServedBook::Open(const std::string& path, BookFormat format)
{
    switch (format) {
    case BookFormat::Epub:
        return OpenEpub(CZipBook::Open(path));
    case BookFormat::Mobi: {
        // The file can be closed on return because OpenMobi leaves everything the book needs in
        // memory. unique_ptr does not call fclose when fopen gave null.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        return file ? OpenMobi(file.get()) : nullptr;
    }
    case BookFormat::Comic:
        return OpenComic(CArchiveBook::Open(path), BaseTitle(path));
    case BookFormat::Fb2:
        if (BookPath::LowerExtension(path) == "zip") {
            const std::optional<std::string> bytes = ReadZippedFb2(path);
            return bytes ? OpenFb2(*bytes, BaseTitle(path)) : nullptr;
        }
        // An unzipped FictionBook is read from disk just as a text is; format is looked at again
        // once the bytes are in.
        [[fallthrough]];
    case BookFormat::Text: {
        std::string bytes;
        if (!ReadFile(path, bytes))
            return nullptr;
        return format == BookFormat::Text ? OpenText(bytes, BaseTitle(path)) : OpenFb2(bytes, BaseTitle(path));
    }
    default:
        return nullptr;
    }
}

std::unique_ptr<CServedBook> CServedBook::OpenEpub(std::unique_ptr<CZipBook> zip)
{
    if (!zip)
        return nullptr;
    // Each step needs the one before it: the container names the package, and the package's path
    // goes along with its XML to ParsePackage. A failure anywhere leaves package empty.
    const std::optional<std::string> container = zip->Read("META-INF/container.xml");
    const std::optional<std::string> packagePath = container ? ParseContainer(*container) : std::nullopt;
    const std::optional<std::string> packageXml = packagePath ? zip->Read(*packagePath) : std::nullopt;
    std::optional<EpubPackage> package = packageXml ? ParsePackage(*packageXml, *packagePath) : std::nullopt;
    if (!package)
        return nullptr;
    std::vector<ContentsEntry> contents;
    // The navigation document is tried first. The NCX serves as a fallback when that is absent,
    // unreadable or yields no entries. Both must be done before the document is built, which takes
    // the package and the contents.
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
    // The callback reads through entries while zip still owns the archive, so zip is moved into
    // the book only after this call. An encrypted name gives nothing, just as a failed read does.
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

std::unique_ptr<CServedBook> CServedBook::OpenMobi(std::FILE* file)
{
    std::optional<MobiBook> mobi = ReadMobiBook(file);
    if (!mobi)
        return nullptr;
    std::unique_ptr<CServedBook> book(new CServedBook);
    // The files go in before the document is built, because the callback reads them through
    // book->Read, which looks in m_files when there is no zip. The package stays in mobi until
    // BuildEpubDocument has finished with it.
    book->m_files = std::move(mobi->files);
    std::optional<std::string> document
        = BuildEpubDocument(mobi->package, [&book](const std::string& name) { return book->Read(name); });
    if (!document)
        return nullptr;
    book->m_package = std::move(mobi->package);
    book->m_document = std::move(*document);
    return book;
}

std::unique_ptr<CServedBook> CServedBook::OpenText(std::string_view bytes, std::string_view title)
{
    // Checked here as well as in ReadFile, since this function takes bytes from its caller.
    if (bytes.size() > kMaxTextBytes)
        return nullptr;
    std::unique_ptr<CServedBook> book(new CServedBook);
    book->m_document = BuildTextBookPage(DecodeTextBook(bytes), title);
    return book;
}

std::unique_ptr<CServedBook> CServedBook::OpenFb2(std::string_view bytes, std::string_view title)
{
    std::optional<Fb2Book> fb2 = ReadFb2Book(bytes, title);
    if (!fb2)
        return nullptr;
    std::unique_ptr<CServedBook> book(new CServedBook);
    book->m_document = std::move(fb2->document);
    book->m_pictures = std::move(fb2->pictures);
    return book;
}

std::unique_ptr<CServedBook> CServedBook::OpenComic(std::unique_ptr<CArchiveBook> archive, std::string_view title)
{
    if (!archive)
        return nullptr;
    std::vector<const ArchiveEntry*> pages = ComicPages(archive->Entries());
    if (pages.empty())
        return nullptr;
    std::unique_ptr<CServedBook> book(new CServedBook);
    book->m_document = BuildComicDocument(pages, title);
    // The pages point at the archive's entries, so the book keeps the archive alive beside them.
    // Moving the unique_ptr hands over ownership without moving the archive itself, and the
    // pointers stay good.
    book->m_archive = std::move(archive);
    book->m_pages = std::move(pages);
    return book;
}

std::optional<ServedReply> CServedBook::Entry(std::string_view name) const
{
    // A FictionBook's picture, or a comic's page, goes by its number; a Kindle book's files and
    // an EPUB's entries by their names.
    if (!m_zip && m_files.empty()) {
        // Text books take this branch too; with neither pictures nor pages, they have nothing to
        // give for any number.
        const std::optional<std::size_t> n = BookPath::PictureNumber(name);
        return n ? Picture(*n) : std::nullopt;
    }
    if (!BookPath::IsSafeEntryName(name))
        return std::nullopt;
    std::optional<std::string> data = Read(name);
    if (!data)
        return std::nullopt;
    // The type comes from the manifest or the name, not from the bytes. A picture whose size
    // cannot be read, such as an SVG, passes the check below.
    ServedReply reply{MimeTypeOf(name), std::move(*data)};
    // Refused while it is a few bytes, before the engine decodes it.
    if (reply.mimeType.starts_with("image/") && IsPictureTooLarge(reply.body))
        return std::nullopt;
    return reply;
}

// Serves both Entry and the building of a Kindle book's document. It does not check the name;
// Entry does that before calling.
std::optional<std::string> CServedBook::Read(std::string_view name) const
{
    if (m_zip)
        return m_zip->Read(name);
    const auto file = m_files.find(std::string(name));
    return file != m_files.end() ? std::optional<std::string>(file->second) : std::nullopt;
}

std::string CServedBook::MimeTypeOf(std::string_view name) const
{
    const auto item = std::find_if(m_package.manifest.begin(), m_package.manifest.end(),
                                   [name](const EpubItem& candidate) { return candidate.path == name; });
    // The manifest's type for pictures, fonts and style sheets; never a document type.
    if (item != m_package.manifest.end()) {
        // Any other declared type is ignored and the extension decides: a font listed as
        // "application/vnd.ms-opentype" under "a.otf" is served as "font/otf".
        const std::string& type = item->mediaType;
        if (type.rfind("image/", 0) == 0 || type.rfind("font/", 0) == 0 || type.rfind("audio/", 0) == 0
            || type.rfind("video/", 0) == 0 || type == "text/css")
            return type;
    }
    return MimeTypeForExtension(BookPath::LowerExtension(name));
}

// Numbers count from 0 in whichever list the book has. No route fills both m_pictures and m_pages,
// so a comic's page number needs no offset.
std::optional<ServedReply> CServedBook::Picture(std::size_t n) const
{
    if (n < m_pictures.size())
        return ServedReply{m_pictures[n].mimeType, m_pictures[n].bytes};
    if (n >= m_pages.size())
        return std::nullopt;
    // m_archive is set wherever m_pages is, so a number within m_pages means there is an archive
    // to read. The page is read from it on each request rather than kept in memory.
    std::optional<std::string> data = m_archive->Read(*m_pages[n]);
    if (!data)
        return std::nullopt;
    // Relies on every entry that ComicPages returns having its picture set.
    return ServedReply{std::string(m_pages[n]->picture->mimeType), std::move(*data)};
}
