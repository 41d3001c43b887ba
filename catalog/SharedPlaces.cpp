/*
 * Turns reading places into the tab-separated text of a places file and back, and decides which of
 * two places is the later. Free text is escaped on writing, so a raw tab or line feed can only be
 * a separator; reading therefore splits first and undoes the escapes field by field. A bad header
 * refuses the whole file, while a bad book line is only counted and the rest still loads. The
 * computer id stands in the header alone and is copied into each place read, where the merge rule
 * uses it to break ties.
 */
#include "catalog/SharedPlaces.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "catalog/BookName.h"

namespace {

// The header's first field: ParsePlacesFile refuses a file that starts with anything else.
constexpr std::string_view kMagic = "folionex-places";
constexpr std::string_view kConflictMark = ".sync-conflict-";
constexpr std::size_t kMaxNameInFileName = 64;

// Tab, line breaks and the backslash itself are written as backslash sequences; every other
// byte stands as it is (names are the file system's bytes).
void AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Undoes AppendEscaped. A backslash at the very end, or before a character that AppendEscaped
// never puts there, gives nothing, so a damaged field is refused rather than guessed at.
std::optional<std::string> Unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// A line with n tabs gives n + 1 fields, empty ones included, so an empty anchor after the last
// tab still counts as the eighth field. The views point into the caller's text and must not
// outlive it.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

template <class Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is compared too: "12x" is
    // refused, as is a number too large for the type. A leading "-" passes for signed types, which
    // is why ProgressOf tests the range and ParseUtc the digits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// These words belong to the file format and are read back by ProgressOf, so the two must change
// together. StatusText words the same status for display.
std::string_view StatusWord(const ReadingProgress& progress)
{
    switch (StatusOf(progress)) {
    case BookStatus::Reading:
        return "reading";
    case BookStatus::Finished:
        return "finished";
    case BookStatus::Unread:
        break;
    }
    return "unread";
}

std::optional<ReadingProgress> ProgressOf(std::string_view status, std::string_view percentText)
{
    const std::optional<std::int32_t> percent = ParseNumber<std::int32_t>(percentText);
    if (!percent || *percent < 0 || *percent > 100)
        return std::nullopt;
    if (status == "reading")
        return ReadingProgress{1, *percent};
    // The percentage in the file is replaced by 100, but it must still have been a number within
    // 0..100.
    if (status == "finished")
        return ReadingProgress{0, 100};
    // Unread at 100 is refused, because StatusOf would take the same two values for Finished.
    if (status == "unread" && *percent != 100)
        return ReadingProgress{0, *percent};
    return std::nullopt;
}

// volume, file, status, percentage, text size, time of the change, computer name, anchor
std::optional<SharedPlace> ParseLine(std::string_view line, const std::string& computerId)
{
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() != 8)
        return std::nullopt;
    SharedPlace place;
    std::optional<std::string> volume = Unescaped(fields[0]);
    std::optional<std::string> file = Unescaped(fields[1]);
    const std::optional<ReadingProgress> progress = ProgressOf(fields[2], fields[3]);
    const std::optional<std::int32_t> textSize = ParseNumber<std::int32_t>(fields[4]);
    const std::optional<std::int64_t> changed = ParseUtc(fields[5]);
    std::optional<std::string> name = Unescaped(fields[6]);
    std::optional<std::string> anchor = Unescaped(fields[7]);
    // One bad field refuses the whole line, so a place is never returned half filled.
    if (!volume || !file || !progress || !textSize || !changed || !name || !anchor || !IsPlainBookName(*volume, *file))
        return std::nullopt;
    return SharedPlace{std::move(*volume), std::move(*file), *progress, std::move(*anchor), *textSize, *changed,
                       std::move(*name), computerId};
}

// Lower case only, as ComputerIdFromBytes writes them: IsNewer compares ids byte by byte, so a
// second spelling of the same id would sort differently.
bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::string ComputerIdFromBytes(const unsigned char (&random)[16])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char byte : random) {
        // The high half goes first: 0x3f gives "3f", and 16 bytes give the 32 digits IsComputerId
        // asks for.
        id += kDigits[byte >> 4];
        id += kDigits[byte & 15];
    }
    return id;
}

bool IsComputerId(std::string_view id)
{
    if (id.size() != 32)
        return false;
    for (const char c : id) {
        if (!IsHexDigit(c))
            return false;
    }
    return true;
}

std::string PlacesFileName(const ComputerIdentity& computer)
{
    std::string name;
    for (const char c : computer.name.substr(0, kMaxNameInFileName)) {
        // A "." in first place becomes "_", since IsPlacesFileName passes over names that start
        // with a dot: ".home" gives "_home". The test goes byte by byte, so a letter that takes
        // two bytes in UTF-8 gives two "_".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                           || (c == '.' && !name.empty());
        name += plain ? c : '_';
    }
    return name + "-" + computer.id + std::string(kPlacesExtension);
}

bool IsPlacesFileName(std::string_view fileName)
{
    // The size test comes first, so front() has a character to look at.
    return fileName.size() > kPlacesExtension.size() && fileName.ends_with(kPlacesExtension)
           && fileName.front() != '.' && fileName.find(kConflictMark) == std::string_view::npos;
}

std::int64_t UtcNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string FormatUtc(std::int64_t secondsSince1970)
{
    using namespace std::chrono;
    const sys_seconds time{seconds(secondsSince1970)};
    // floor rounds towards the past, so times before 1970 work too: -1 falls on 1969-12-31 with
    // 86399 seconds left over, which is 23:59:59.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    // Four digits always: the reading side takes nothing else, and early years come in files
    // from other computers whose clocks were wrong.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<int>(date.year()));
    (void)error;
    // The year 33 takes two characters, so 4 - 2 zeros go before it: "0033".
    std::string out(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, 4 - (end - text))), '0');
    out.append(text, end);
    const auto two = [&](unsigned value, char before) {
        out += before;
        out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
    };
    two(static_cast<unsigned>(date.month()), '-');
    two(static_cast<unsigned>(date.day()), '-');
    two(static_cast<unsigned>(clock.hours().count()), 'T');
    two(static_cast<unsigned>(clock.minutes().count()), ':');
    two(static_cast<unsigned>(clock.seconds().count()), ':');
    return out + "Z";
}

std::optional<std::int64_t> ParseUtc(std::string_view text)
{
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SSZ, four-digit years only.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto part = [&](std::size_t at, std::size_t length) {
        std::string_view digits = text.substr(at, length);
        // ParseNumber alone would take "-5" as a two-character number, so every character must be
        // a digit first.
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return std::optional<int>();
        }
        return ParseNumber<int>(digits);
    };
    const auto y = part(0, 4), mo = part(5, 2), d = part(8, 2), h = part(11, 2), mi = part(14, 2), s = part(17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // Refuses days the calendar does not have, such as 30 February, and months outside 1..12.
    if (!date.ok())
        return std::nullopt;
    const sys_seconds time = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
    return time.time_since_epoch().count();
}

std::string FormatPlacesHeader(const ComputerIdentity& writer, std::string_view writeToken)
{
    std::string out;
    out += kMagic;
    out += '\t';
    out += std::to_string(kPlacesFormatVersion);
    out += '\t';
    // Written without escaping: a valid id is hexadecimal digits only, and the reading side
    // refuses any other.
    out += writer.id;
    out += '\t';
    AppendEscaped(out, writeToken);
    out += '\n';
    return out;
}

std::string FormatPlaceLine(const SharedPlace& place)
{
    // The order of the fields must match ParseLine, which finds them by position. The status word,
    // the numbers and the time cannot contain a tab, so only the other four are escaped. The
    // computerId is left out, as the header carries it.
    std::string out;
    out.reserve(96 + place.volume.size() + place.file.size() + place.anchor.size());
    AppendEscaped(out, place.volume);
    out += '\t';
    AppendEscaped(out, place.file);
    out += '\t';
    out += StatusWord(place.progress);
    out += '\t';
    out += std::to_string(place.progress.percent);
    out += '\t';
    out += std::to_string(place.textSize);
    out += '\t';
    out += FormatUtc(place.changedUtc);
    out += '\t';
    AppendEscaped(out, place.computerName);
    out += '\t';
    AppendEscaped(out, place.anchor);
    out += '\n';
    return out;
}

std::string FormatPlacesFile(const ComputerIdentity& writer, std::string_view writeToken,
                             const std::vector<SharedPlace>& places)
{
    std::string out = FormatPlacesHeader(writer, writeToken);
    for (const SharedPlace& place : places)
        out += FormatPlaceLine(place);
    return out;
}

std::optional<PlacesFile> ParsePlacesFile(std::string_view content, std::string& why)
{
    // Tested before any splitting, so an oversized file costs no parsing.
    if (content.size() > kMaxPlacesFileBytes) {
        why = "larger than " + std::to_string(kMaxPlacesFileBytes >> 20) + " MiB";
        return std::nullopt;
    }
    const std::size_t firstEnd = content.find('\n');
    const std::vector<std::string_view> header = Fields(content.substr(0, firstEnd));
    if (header.size() != 4 || header[0] != kMagic) {
        why = "not a places file";
        return std::nullopt;
    }
    const std::optional<int> version = ParseNumber<int>(header[1]);
    // The match is exact, so a lower version number is refused as well as a higher one. The
    // message quotes at most 16 characters of the field, which may hold anything.
    if (!version || *version != kPlacesFormatVersion) {
        why = "format version " + std::string(header[1].substr(0, 16)) + ", not "
              + std::to_string(kPlacesFormatVersion);
        return std::nullopt;
    }
    if (!IsComputerId(header[2])) {
        why = "no valid computer id";
        return std::nullopt;
    }
    PlacesFile file;
    file.computerId = std::string(header[2]);
    // A token with a bad escape becomes empty instead of refusing the file, since the places do
    // not depend on it.
    file.writeToken = Unescaped(header[3]).value_or(std::string());
    // Without a line break the header is the entire content; starting at its end skips the loop
    // and gives a file with no places.
    std::size_t start = firstEnd == std::string_view::npos ? content.size() : firstEnd + 1;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        // A blank line has one field instead of eight and so counts as refused. The line feed that
        // ends the last book's line starts no further line, because start then equals the content
        // size.
        if (std::optional<SharedPlace> place = ParseLine(content.substr(start, end - start), file.computerId))
            file.places.push_back(std::move(*place));
        else
            ++file.refusedLines;
        start = end + 1;
    }
    return file;
}

bool IsNewer(const SharedPlace& candidate, const SharedPlace& than)
{
    return IsNewer(candidate, than.changedUtc, than.computerId);
}

bool IsNewer(const SharedPlace& candidate, std::int64_t changedUtc, std::string_view computerId)
{
    if (candidate.changedUtc != changedUtc)
        return candidate.changedUtc > changedUtc;
    // Strictly greater, so a place is not newer than itself, and two computers comparing the same
    // two places pick the same winner whichever one they take as the candidate.
    return candidate.computerId > computerId;
}
