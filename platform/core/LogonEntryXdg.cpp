#include "platform/core/LogonEntry.h"

#include "platform/core/UserFiles.h"
#include "platform/core/UserFolders.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace {

// A desktop entry file must be UTF-8; a desktop refuses the whole file otherwise.
bool IsUtf8(std::string_view text)
{
    static constexpr std::array<std::uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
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

} // namespace

std::string LogonEntryPath()
{
    return UserAutostartFolder() + "/Folionex.desktop";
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
    // Missing folders are made private to the user, as the XDG base directory rules ask.
    if (!MakeFolders(std::filesystem::path(path).parent_path().string(), FileAccess::UserOnly))
        return false;
    // A desktop that reads the folder meanwhile sees the old entry or the new one, never half of
    // one; the temporary name does not end in ".desktop", so nothing takes it for an entry.
    return ReplaceFileContent(path, "[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name=Folionex\n"
                                    "Comment=Starts Folionex at logon\n"
                                    "Exec="
                                        + *exec + "\n");
}

bool RemoveLogonEntry()
{
    std::error_code error;
    std::filesystem::remove(LogonEntryPath(), error);
    return !error;
}
