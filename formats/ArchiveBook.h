#pragma once
// A book kept in an archive that libarchive reads (zip, tar, 7z, rar), read in place: nothing
// is unpacked to disk. Opening lists the archive's files once against the limits of a book's
// zip, each by its declared size; reading a file finds it again by its place in the archive
// and stops at that size. Links, folders and encrypted files are not listed. A file named as a
// picture is sized from its header while it is listed, before anything decodes it.

#include "formats/PictureHeader.h"
#include "formats/ZipBook.h" // ZipLimits

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct archive;

struct ArchiveEntry {
    std::string name; // a safe entry name (BookPath::IsSafeEntryName)
    std::uint64_t size = 0;
    std::size_t ordinal = 0; // its place among the archive's headers
    std::optional<PictureHeader> picture; // for a picture that may be shown
};

class CArchiveBook {
public:
    // Nothing when the file is no archive libarchive reads, is damaged, or breaks a limit
    // (files whose size is not declared break them all).
    static std::unique_ptr<CArchiveBook> Open(const std::string& path, const ZipLimits& limits = {});
    // The same over bytes in memory, which must outlive the object.
    static std::unique_ptr<CArchiveBook> OpenMemory(std::string_view bytes, const ZipLimits& limits = {});

    const std::vector<ArchiveEntry>& Entries() const { return m_entries; }
    // The file's bytes; nothing when it is no longer there as listed or its data is damaged.
    std::optional<std::string> Read(const ArchiveEntry& entry) const;

private:
    CArchiveBook(std::string path, std::string_view bytes);
    archive* NewReader() const;
    bool List(const ZipLimits& limits);

    std::string m_path; // or, when empty, the bytes
    std::string_view m_bytes;
    std::vector<ArchiveEntry> m_entries;
};
