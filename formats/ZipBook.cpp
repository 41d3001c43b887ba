/*
 * Gives read-only access by name to the entries of a zip, from a file or from memory, through
 * libzip. Both ways of opening end in Checked, which takes over the handle and returns a book only
 * when every entry's stated size fits the limits. Has and Read both go through Locate, so a name
 * is tested before it reaches the archive.
 */
#include "formats/ZipBook.h"

#include "formats/BookPath.h"

#include <zip.h>

CZipBook::CZipBook(zip* archive)
    : m_archive(archive)
{
}

CZipBook::~CZipBook()
{
    // Closes the archive without writing anything back.
    zip_discard(m_archive);
}

std::unique_ptr<CZipBook> CZipBook::Open(const std::string& path, const ZipLimits& limits)
{
    int error = 0;
    zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    return archive ? Checked(archive, limits) : nullptr;
}

std::unique_ptr<CZipBook> CZipBook::OpenMemory(const void* data, std::size_t size, const ZipLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's and is read in place.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // zip_open_from_source takes over the source only when it succeeds; after a failure it still
    // has to be freed here.
    if (source && !archive)
        zip_source_free(source);
    zip_error_fini(&error);
    return archive ? Checked(archive, limits) : nullptr;
}

std::unique_ptr<CZipBook> CZipBook::Checked(zip* archive, const ZipLimits& limits)
{
    // Owned from here on, so each early return below also closes the archive.
    std::unique_ptr<CZipBook> book(new CZipBook(archive));
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries)
        return nullptr;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return nullptr;
        if (stat.size > limits.maxEntryBytes)
            return nullptr;
        // Each size has passed maxEntryBytes before it is added. With the default limits, sixteen
        // entries of 64 MiB reach exactly 1 GiB and pass; one byte more is refused.
        total += stat.size;
        if (total > limits.maxTotalBytes)
            return nullptr;
    }
    return book;
}

std::optional<std::uint64_t> CZipBook::Locate(std::string_view name) const
{
    if (!BookPath::IsSafeEntryName(name))
        return std::nullopt;
    // The copy supplies the terminating zero that a string_view does not promise.
    const zip_int64_t index = zip_name_locate(m_archive, std::string(name).c_str(), 0);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

bool CZipBook::Has(std::string_view name) const
{
    return Locate(name).has_value();
}

std::optional<std::string> CZipBook::Read(std::string_view name) const
{
    const std::optional<std::uint64_t> index = Locate(name);
    if (!index)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, *index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(m_archive, *index, 0);
    if (!file)
        return std::nullopt;
    // One byte more than declared: an entry whose data runs on past its stated size is
    // damaged (or a bomb that lies), and is not read any further.
    std::string data(static_cast<std::size_t>(stat.size) + 1, '\0');
    std::size_t got = 0;
    // A read may give less than was asked for, so it repeats until the data ends or the buffer is
    // full. An entry of 100 bytes has a buffer of 101: getting 101 or 60 bytes fails the size
    // check below, while an empty entry gives an empty string.
    while (got < data.size()) {
        const zip_int64_t n = zip_fread(file, data.data() + got, data.size() - got);
        if (n < 0) {
            zip_fclose(file);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    const bool closed = zip_fclose(file) == 0;
    if (!closed || got != stat.size)
        return std::nullopt;
    data.resize(got);
    return data;
}
