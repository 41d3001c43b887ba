#pragma once
// A book's zip, read in place: nothing is unpacked to disk. Opening checks the zip's own
// account of its entries against limits, so that a zip bomb is refused before anything is
// inflated; each read stops at the size the zip declared for the entry.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

struct ZipLimits {
    std::uint64_t maxEntryBytes = 64ull << 20;
    std::uint64_t maxEntries = 10000;
    std::uint64_t maxTotalBytes = 1ull << 30;
};

class CZipBook {
public:
    ~CZipBook();
    CZipBook(const CZipBook&) = delete;
    CZipBook& operator=(const CZipBook&) = delete;

    // Nothing when the file is not a readable zip or breaks a limit.
    static std::unique_ptr<CZipBook> Open(const std::string& path, const ZipLimits& limits = {});
    // The same over bytes in memory, which must outlive the object.
    static std::unique_ptr<CZipBook> OpenMemory(const void* data, std::size_t size, const ZipLimits& limits = {});

    bool Has(std::string_view name) const;
    // The entry's bytes; nothing for a name that is not safe (BookPath::IsSafeEntryName), not
    // in the zip, or whose data is damaged or not the size the zip declared.
    std::optional<std::string> Read(std::string_view name) const;

private:
    explicit CZipBook(zip* archive);
    static std::unique_ptr<CZipBook> Checked(zip* archive, const ZipLimits& limits);
    std::optional<std::uint64_t> Locate(std::string_view name) const;

    zip* m_archive;
};
