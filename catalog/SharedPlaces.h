#pragma once
// Reading places shared between computers through a folder that the user's sync engine
// replicates. Each computer writes only its own file there, "<name>-<id>.folionex-places",
// and reads the others': a sync engine keeps one copy of a file two computers change, so a
// file that all of them wrote would lose places. The format is described in
// docs/places-file.md.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ReadingState.h"

struct ComputerIdentity {
    std::string id; // random, made once: 32 hexadecimal digits
    std::string name; // the host name unless the user chose another
};

// One book's state as a computer last stored it.
struct SharedPlace {
    std::string volume; // as in the book's key
    std::string file;
    ReadingProgress progress;
    std::string anchor;
    std::int32_t textSize = kFontSize.fallback;
    std::int64_t changedUtc = 0; // seconds since 1970 UTC; 0: not known
    std::string computerName;
    std::string computerId; // the id of the file it was read from
    bool operator==(const SharedPlace&) const = default;
};

inline constexpr std::string_view kPlacesExtension = ".folionex-places";
inline constexpr int kPlacesFormatVersion = 1;
// Larger files are not read: a book's line is well under 1 KiB, so this is room for a
// library of 100,000 books many times over.
inline constexpr std::size_t kMaxPlacesFileBytes = 64u << 20;

// A new id from 16 random bytes.
std::string ComputerIdFromBytes(const unsigned char (&random)[16]);
bool IsComputerId(std::string_view id);

// This computer's file name: its name with anything but letters, digits, "." and "-"
// replaced by "_" (at most 64 of them), "-", its id and the extension.
std::string PlacesFileName(const ComputerIdentity& computer);
// A file of the folder that holds another computer's places: the extension at the end, and
// not a sync engine's conflict copy (".sync-conflict-"), nor a hidden or temporary file.
bool IsPlacesFileName(std::string_view fileName);

// Seconds since 1970 UTC, now.
std::int64_t UtcNow();
// "2026-12-18T21:40:05Z"; and back, nothing for anything else.
std::string FormatUtc(std::int64_t secondsSince1970);
std::optional<std::int64_t> ParseUtc(std::string_view text);

// The whole file: a version line with the writer's id and the token of this write, then one
// line per book. The parts apart, for a writer that keeps each book's line between writes.
std::string FormatPlacesHeader(const ComputerIdentity& writer, std::string_view writeToken);
std::string FormatPlaceLine(const SharedPlace& place);
std::string FormatPlacesFile(const ComputerIdentity& writer, std::string_view writeToken,
                             const std::vector<SharedPlace>& places);

struct PlacesFile {
    std::string computerId;
    std::string writeToken;
    std::vector<SharedPlace> places;
    std::size_t refusedLines = 0; // lines that do not parse, or name no plain book
};
// The file's places; nothing, with why in `why`, for a file that is not one this version
// reads (another format, a newer version, too large, no valid id).
std::optional<PlacesFile> ParsePlacesFile(std::string_view content, std::string& why);

// The merge rule: the later change wins; at the same second, the greater computer id.
bool IsNewer(const SharedPlace& candidate, const SharedPlace& than);
// The same against a state changed at that time on that computer.
bool IsNewer(const SharedPlace& candidate, std::int64_t changedUtc, std::string_view computerId);
