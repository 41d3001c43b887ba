#include "formats/ArchiveBook.h"

#include "formats/BookPath.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>

namespace {

struct ReaderFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

constexpr std::size_t kBlockBytes = 64u << 10;

// Up to `limit` bytes of the current file's data; nothing when its data is damaged.
std::optional<std::string> ReadData(archive* reader, std::uint64_t limit)
{
    std::string data;
    while (data.size() < limit) {
        const std::size_t at = data.size();
        data.resize(at + static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, limit - at)));
        const la_ssize_t n = archive_read_data(reader, data.data() + at, data.size() - at);
        if (n < 0)
            return std::nullopt;
        data.resize(at + static_cast<std::size_t>(n));
        if (n == 0)
            break;
    }
    return data;
}

// Reads as little of a picture as its header needs: most have their size in the first few
// kB, and only a JPEG with large metadata takes more.
bool SizePicture(archive* reader, ArchiveEntry& entry)
{
    std::string start;
    for (const std::size_t wanted : {std::size_t{4} << 10, std::size_t{64} << 10, kPictureHeaderBytes}) {
        const std::optional<std::string> more = ReadData(reader, wanted - start.size());
        if (!more)
            return false;
        start += *more;
        entry.picture = ReadPictureHeader(start);
        if (entry.picture || start.size() < wanted)
            return true; // sized, or the whole file read
    }
    return true;
}

} // namespace

CArchiveBook::CArchiveBook(std::string path, std::string_view bytes)
    : m_path(std::move(path))
    , m_bytes(bytes)
{
}

std::unique_ptr<CArchiveBook> CArchiveBook::Open(const std::string& path, const ZipLimits& limits)
{
    if (path.empty())
        return nullptr;
    std::unique_ptr<CArchiveBook> book(new CArchiveBook(path, {}));
    return book->List(limits) ? std::move(book) : nullptr;
}

std::unique_ptr<CArchiveBook> CArchiveBook::OpenMemory(std::string_view bytes, const ZipLimits& limits)
{
    std::unique_ptr<CArchiveBook> book(new CArchiveBook({}, bytes));
    return book->List(limits) ? std::move(book) : nullptr;
}

archive* CArchiveBook::NewReader() const
{
    Reader reader(archive_read_new());
    if (!reader)
        return nullptr;
    // The comic book formats, and no compression filter: some of libarchive's would run an
    // outside program.
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    const int opened = m_path.empty() ? archive_read_open_memory(reader.get(), m_bytes.data(), m_bytes.size())
                                      : archive_read_open_filename(reader.get(), m_path.c_str(), kBlockBytes);
    return opened == ARCHIVE_OK ? reader.release() : nullptr;
}

bool CArchiveBook::List(const ZipLimits& limits)
{
    const Reader reader(NewReader());
    if (!reader)
        return false;
    std::uint64_t total = 0;
    archive_entry* header = nullptr;
    for (std::size_t ordinal = 0;; ++ordinal) {
        const int result = archive_read_next_header(reader.get(), &header);
        if (result == ARCHIVE_EOF)
            return true;
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
            return false;
        // Every header counts, listed or not: an archive of a million empty links is refused.
        if (ordinal >= limits.maxEntries)
            return false;
        if (archive_entry_filetype(header) != AE_IFREG || archive_entry_is_encrypted(header))
            continue;
        const char* name = archive_entry_pathname(header);
        if (!name || !archive_entry_size_is_set(header) || archive_entry_size(header) < 0)
            return false;
        ArchiveEntry entry{name, static_cast<std::uint64_t>(archive_entry_size(header)), ordinal, std::nullopt};
        if (entry.size > limits.maxEntryBytes || (total += entry.size) > limits.maxTotalBytes)
            return false;
        if (!BookPath::IsSafeEntryName(entry.name))
            continue; // never a path out of the book
        if (HasPictureExtension(entry.name) && !SizePicture(reader.get(), entry))
            return false;
        m_entries.push_back(std::move(entry));
    }
}

std::optional<std::string> CArchiveBook::Read(const ArchiveEntry& entry) const
{
    const Reader reader(NewReader());
    if (!reader)
        return std::nullopt;
    archive_entry* header = nullptr;
    for (std::size_t ordinal = 0; ordinal <= entry.ordinal; ++ordinal) {
        const int result = archive_read_next_header(reader.get(), &header);
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
            return std::nullopt;
    }
    const char* name = archive_entry_pathname(header);
    if (archive_entry_filetype(header) != AE_IFREG || !name || entry.name != name || !archive_entry_size_is_set(header)
        || static_cast<std::uint64_t>(archive_entry_size(header)) != entry.size)
        return std::nullopt; // the file changed since it was listed
    // One byte more than declared: data that runs on past its stated size is damaged.
    std::optional<std::string> data = ReadData(reader.get(), entry.size + 1);
    if (!data || data->size() != entry.size)
        return std::nullopt;
    return data;
}
