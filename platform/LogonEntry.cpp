#include "platform/LogonEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "registry/Hive.h"

namespace {

// A desktop entry file must be UTF-8; a desktop refuses the whole file otherwise.
bool IsUtf8(std::string_view text)
{
    static constexpr std::array<std::uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1
            : lead >= 0xC2 && lead <= 0xDF     ? 2
            : lead >= 0xE0 && lead <= 0xEF     ? 3
            : lead >= 0xF0 && lead <= 0xF4     ? 4
                                               : 0;
        if (length == 0 || i + length > text.size())
            return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3Fu);
        }
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The Exec value for "program" Start: the program quoted by the Exec rules (a backslash before
// ", `, $ and \ inside the quotes, every % doubled), then escaped as a string value. Nothing
// when the path cannot be written in a desktop entry at all.
std::optional<std::string> ExecValue(std::string_view program)
{
    if (!IsUtf8(program))
        return std::nullopt;
    std::string command = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            command += '\\';
        command += c;
        if (c == '%')
            command += '%';
    }
    command += "\" Start";

    std::string value;
    for (const char c : command) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default:
            // Other control characters have no escape in a desktop entry.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return std::nullopt;
            value += c;
        }
    }
    return value;
}

// Missing folders are made private to the user, as the XDG base directory rules ask.
bool MakeFolders(const std::string& folder)
{
    std::size_t at = 0;
    do {
        at = folder.find('/', at + 1);
        if (mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    } while (at != std::string::npos);
    return true;
}

bool WriteAll(int file, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = write(file, content.data(), content.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A desktop that reads the folder meanwhile sees the old entry or the new one, never half of
// one. The temporary name does not end in ".desktop", so nothing takes it for an entry.
bool WriteFileAtomically(const std::string& path, std::string_view content)
{
    std::string temporary = path + ".XXXXXX";
    const int file = mkostemp(temporary.data(), O_CLOEXEC);
    if (file < 0)
        return false;
    bool written = WriteAll(file, content) && fsync(file) == 0;
    written = close(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

} // namespace

std::string RunningProgramFolder()
{
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    const std::string_view exe(path.data(), static_cast<std::size_t>(length));
    return std::string(exe.substr(0, exe.rfind('/') + 1));
}

std::string LogonEntryPath()
{
    // The user's configuration folder, taken from the hive's path so that the two always agree.
    const std::filesystem::path configHome =
        std::filesystem::path(HivePath(RegRoot::CurrentUser)).parent_path().parent_path();
    return (configHome / "autostart" / "Folionex.desktop").string();
}

bool CreateLogonEntry(std::string_view programFolder)
{
    if (!programFolder.starts_with('/'))
        return false;
    std::string program(programFolder);
    if (!program.ends_with('/'))
        program += '/';
    program += kLogonExecutableName;
    const std::optional<std::string> exec = ExecValue(program);
    if (!exec)
        return false;

    const std::string path = LogonEntryPath();
    if (!MakeFolders(std::filesystem::path(path).parent_path().string()))
        return false;
    return WriteFileAtomically(path, "[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Folionex\n"
                                     "Comment=Starts Folionex at logon\n"
                                     "Exec=" + *exec + "\n");
}

bool RemoveLogonEntry()
{
    return unlink(LogonEntryPath().c_str()) == 0 || errno == ENOENT;
}
