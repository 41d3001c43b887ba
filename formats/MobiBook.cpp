#include "formats/MobiBook.h"

#include <mobi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

struct MobiFree {
    void operator()(MOBIData* data) const { mobi_free(data); }
    void operator()(MOBIRawml* rawml) const { mobi_free_rawml(rawml); }
    void operator()(char* text) const { std::free(text); }
};

long FileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    return std::fseek(file, 0, SEEK_SET) == 0 ? size : -1;
}

std::uint32_t BigEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The Palm database's list of records, checked before libmobi reads them: at least one, each
// starting after the list and none before the one ahead of it, all within the file. libmobi
// takes a record's size from the next one's start, and would ask for gigabytes where a start
// goes back.
bool RecordsInFile(std::FILE* file, long size)
{
    constexpr long kHeaderBytes = 78;
    constexpr long kEntryBytes = 8;
    unsigned char header[kHeaderBytes];
    if (std::fread(header, 1, sizeof header, file) != sizeof header)
        return false;
    const std::uint32_t count = BigEndian(header + 76, 2);
    const long listEnd = kHeaderBytes + kEntryBytes * static_cast<long>(count);
    if (count == 0 || listEnd > size)
        return false;
    std::uint32_t previous = static_cast<std::uint32_t>(listEnd);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char entry[kEntryBytes];
        if (std::fread(entry, 1, sizeof entry, file) != sizeof entry)
            return false;
        const std::uint32_t start = BigEndian(entry, 4);
        if (start < previous || start > static_cast<std::uint32_t>(size))
            return false;
        previous = start;
    }
    return std::fseek(file, 0, SEEK_SET) == 0;
}

// An index's first record says how many entries the whole index holds, and libmobi sets aside
// room for them all before it reads one: a few bytes could ask for gigabytes. Each entry takes
// bytes of its own in the file, so an honest count is never above the file's size.
bool IndexCountsFitFile(const MOBIPdbRecord* records, long size)
{
    constexpr std::size_t kTotalAt = 36;
    for (const MOBIPdbRecord* record = records; record; record = record->next) {
        const unsigned char* bytes = record->data;
        if (!bytes || record->size < kTotalAt + 4 || std::memcmp(bytes, "INDX", 4) != 0)
            continue;
        // Only the first record of an index carries its description (TAGX) and its total.
        const std::size_t headerLength = BigEndian(bytes + 4, 4);
        if (headerLength > record->size - 4 || std::memcmp(bytes + headerLength, "TAGX", 4) != 0)
            continue;
        if (BigEndian(bytes + kTotalAt, 4) > static_cast<std::uint32_t>(size))
            return false;
    }
    return true;
}

std::string PartName(const char* prefix, const MOBIPart& part)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%05zu.%s", prefix, part.uid, mobi_get_filemeta_by_type(part.type).extension);
    return name;
}

// Adds a file to the package; manifest ids are the file names.
void Add(MobiBook& book, std::string name, const MOBIPart& part, const char* mediaType)
{
    book.package.manifest.push_back(EpubItem{name, name, mediaType, {}});
    book.files.emplace(std::move(name), std::string(reinterpret_cast<const char*>(part.data), part.size));
}

} // namespace

std::optional<MobiBook> ReadMobiBook(std::FILE* file)
{
    const long size = file ? FileSize(file) : -1;
    if (size <= 0 || size > kMaxMobiBytes || !RecordsInFile(file, size))
        return std::nullopt;
    const std::unique_ptr<MOBIData, MobiFree> data(mobi_init());
    if (!data || mobi_load_file(data.get(), file) != MOBI_SUCCESS || !data->rh)
        return std::nullopt;
    // A locked book is refused as it stands: its text is never decoded to noise.
    if (mobi_is_encrypted(data.get()) || data->rh->text_length > static_cast<std::uint32_t>(kMaxMobiBytes)
        || !IndexCountsFitFile(data->rec, size))
        return std::nullopt;
    const std::unique_ptr<MOBIRawml, MobiFree> rawml(mobi_init_rawml(data.get()));
    // With its links rewritten to the names that MobiBook.h lists; no index of words, no
    // table of contents: the document is read from start to end.
    if (!rawml || mobi_parse_rawml_opt(rawml.get(), data.get(), false, false, true) != MOBI_SUCCESS)
        return std::nullopt;

    MobiBook book;
    if (const std::unique_ptr<char, MobiFree> title(mobi_meta_get_title(data.get())); title)
        book.package.title = title.get();
    for (const MOBIPart* part = rawml->markup; part; part = part->next) {
        if (part->type != T_HTML)
            continue;
        book.package.spine.push_back(EpubSpineItem{book.package.manifest.size(), true});
        book.package.readingOrder.push_back(book.package.manifest.size());
        Add(book, PartName("part", *part), *part, "text/html");
    }
    if (book.package.spine.empty())
        return std::nullopt;
    // The first flow is the text the parts were made from; the others are style sheets and
    // pictures drawn in SVG.
    for (const MOBIPart* part = rawml->flow ? rawml->flow->next : nullptr; part; part = part->next) {
        if (part->type == T_CSS || part->type == T_SVG)
            Add(book, PartName("flow", *part), *part, mobi_get_filemeta_by_type(part->type).mime_type);
    }
    for (const MOBIPart* part = rawml->resources; part; part = part->next) {
        // Pictures, fonts and sound; not the package and contents files libmobi makes up.
        static constexpr MOBIFiletype kShown[] = {T_JPG, T_GIF, T_PNG, T_BMP, T_OTF, T_TTF, T_MP3, T_MPG};
        if (std::find(std::begin(kShown), std::end(kShown), part->type) != std::end(kShown))
            Add(book, PartName("resource", *part), *part, mobi_get_filemeta_by_type(part->type).mime_type);
    }
    if (book.package.manifest.size() > kMaxManifestItems)
        return std::nullopt;
    return book;
}
