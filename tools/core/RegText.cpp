/*
 * Converts between registry data held as raw bytes and its text forms: key names, typed
 * command-line data, query lines and .reg files. Small helpers for ASCII case, hex and quoting
 * carry both directions, so what ValueLine writes is what CRegFileParser::ParseValue has to read
 * back. Numbers travel as four little-endian bytes and text with its closing NUL. Parsing reports
 * failure through a bool, with the text of .reg errors built from the line number, and output
 * parameters may already be partly filled when it fails.
 */
#include "tools/core/RegText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

// Folds ASCII letters alone, whatever the locale, so bytes of UTF-8 sequences pass through
// unchanged.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Strips spaces and tabs at both ends. The result is a view into text, so it lives no longer than
// the characters behind it; blank input gives an empty view.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The position in kHexDigits is the digit's value: 'B' is folded to 'b', found at 11. Any other
// character gives -1, which callers must test before shifting.
int HexValue(char c)
{
    const auto at = kHexDigits.find(AsciiLower(c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Whole text as an unsigned number in the given base, no sign, no spaces.
bool ParseUnsigned(std::string_view text, int base, std::uint64_t& value)
{
    if (text.empty())
        return false;
    // from_chars stops at the first character it cannot use, so the end has to be compared as
    // well: "12x" parses as 12 but is refused. It takes no "0x" prefix, which callers strip
    // themselves.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Two digits make one byte, so "0aFF" gives 0a and ff. Empty input succeeds with no bytes, while
// an odd count is refused before data is touched. After a bad digit data keeps the bytes read so
// far.
bool ParseHexPairs(std::string_view digits, std::vector<std::uint8_t>& data)
{
    if (digits.size() % 2 != 0)
        return false;
    data.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexValue(digits[i]);
        const int low = HexValue(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        data.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

// Lowest byte first: 0x12345678 becomes 78 56 34 12. DwordOf is the inverse.
std::vector<std::uint8_t> DwordData(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Reads four bytes without looking at the size; callers check for exactly four first. Each byte is
// widened before its shift so that the top one cannot overflow a signed int.
std::uint32_t DwordOf(const std::vector<std::uint8_t>& data)
{
    return std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
}

// Pads with zeros up to width but never cuts: 255 gives "ff" at width 1 and "000000ff" at width 8.
// A 64-bit value needs 16 digits, which fits the buffer at the widths used here.
std::string Hex(std::uint64_t value, int width = 1)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
    return text;
}

std::string UpperHex(const std::vector<std::uint8_t>& data)
{
    std::string text;
    for (const std::uint8_t byte : data) {
        text += kUpperHexDigits[byte >> 4];
        text += kUpperHexDigits[byte & 15];
    }
    return text;
}

// Text that a quoted .reg string keeps byte for byte: one terminating NUL, no other NUL and no
// line break. Anything else is written as hex(1) bytes.
bool IsPlainText(const std::vector<std::uint8_t>& data)
{
    // The empty test comes first because back() and end() - 1 need at least one byte. The search
    // leaves out the last byte, the terminating NUL.
    return !data.empty() && data.back() == 0 && std::none_of(data.begin(), data.end() - 1, [](std::uint8_t c) { return c == 0 || c == '\n' || c == '\r'; });
}

// Escapes just the two characters Unquote accepts after a backslash: C:\x is written as "C:\\x".
std::string Quote(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A quoted string at the start of text, with \\ and \" escapes; rest is what follows it.
bool Unquote(std::string_view text, std::string& out, std::string_view& rest)
{
    if (text.empty() || text[0] != '"')
        return false;
    out.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            rest = text.substr(i + 1);
            return true;
        }
        if (text[i] == '\\') {
            // Stepping past the backslash takes the escaped character literally, so an escaped
            // quote does not end the string. A backslash at the end of the text, or before any
            // other character, makes the string invalid.
            if (++i == text.size() || (text[i] != '\\' && text[i] != '"'))
                return false;
        }
        out += text[i];
    }
    return false;
}

// Windows wraps long hex data after a comma, going on indented on the next line.
std::string HexList(std::string line, const std::vector<std::uint8_t>& data)
{
    // Index in line where the current output line begins. The first one already holds the value
    // name and the hex prefix, which count towards its width.
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Each byte is counted as two digits and a comma. A continuation line starts with two
        // spaces and takes 25 bytes, 77 characters; a 26th would make 80, so it moves on. The test
        // on i keeps the first byte beside the prefix, however long the name is.
        if (i > 0 && line.size() - lineStart + 3 > 78) {
            line += "\\\n  ";
            // The two indenting spaces belong to the new line, so its start lies before them.
            lineStart = line.size() - 2;
        }
        line += kHexDigits[data[i] >> 4];
        line += kHexDigits[data[i] & 15];
        if (i + 1 < data.size())
            line += ',';
    }
    return line;
}

// Picks the most readable form that still restores the exact type and bytes, and falls back to a
// hex list for the rest. A removal is written before the data is looked at.
std::string ValueLine(const RegFileValue& entry)
{
    std::string line = (entry.name.empty() ? std::string("@") : Quote(entry.name)) + "=";
    const HiveValue& value = entry.value;
    if (entry.remove)
        return line + "-";
    // The terminating NUL is left out here and added again by ParseValue.
    if (value.type == kRegSz && IsPlainText(value.data))
        return line + Quote(std::string(value.data.begin(), value.data.end() - 1));
    if (value.type == kRegDword && value.data.size() == 4)
        return line + "dword:" + Hex(DwordOf(value.data), 8);
    // Also takes text that is not plain and a REG_DWORD whose size is not four; the type number in
    // brackets keeps their type. Empty data leaves nothing after the colon, which ParseHexList
    // accepts.
    return HexList(line + (value.type == kRegBinary ? "hex:" : "hex(" + Hex(value.type) + "):"), value.data);
}

bool ParseHexList(std::string_view text, std::vector<std::uint8_t>& data)
{
    data.clear();
    if (Trim(text).empty())
        return true;
    for (;;) {
        const auto comma = text.find(',');
        std::vector<std::uint8_t> byte;
        // Each item must be exactly one byte, so "0102" is refused, and so is the empty item left
        // by a trailing comma as in "01,".
        if (!ParseHexPairs(Trim(text.substr(0, comma)), byte) || byte.size() != 1)
            return false;
        data.push_back(byte[0]);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

// Splits the text into lines up front, then walks them with m_index. Parse and ParseValue share
// that index, because one value may take up several lines. The parser holds views, so the text
// given to it must outlive it.
class CRegFileParser {
public:
    explicit CRegFileParser(std::string_view text)
    {
        // The bound includes text.size(), so empty text gives one empty line and "a\n" gives "a"
        // and "". Setting start past the end finishes the loop.
        for (std::size_t start = 0; start <= text.size();) {
            auto end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            // Accepts Windows line ends, which leave a carriage return before the newline.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            m_lines.push_back(line);
            start = end + 1;
        }
    }

    // Stops at the first bad line; keys then still holds the sections read before it, so callers
    // must not use them after a false result. Repeated sections stay separate entries in file
    // order.
    bool Parse(std::vector<RegFileKey>& keys, std::string& error)
    {
        keys.clear();
        if (m_lines.empty() || Trim(m_lines[0]) != kRegFileHeader)
            return Fail(1, "not a .reg file: the first line must be \"" + std::string(kRegFileHeader) + "\"", error);
        for (m_index = 1; m_index < m_lines.size(); ++m_index) {
            const std::string_view line = Trim(m_lines[m_index]);
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                RegFileKey key;
                if (!ParseSection(line, key)) {
                    // ParseKeyName fills in the path before checking it, so the path can explain
                    // its own fault. When it has none to tell, as with an unknown root, the whole
                    // line is quoted instead.
                    const std::string problem = KeyPathProblem(key.path);
                    return Fail(m_index + 1, problem.empty() ? "bad key name " + std::string(line) : problem, error);
                }
                keys.push_back(std::move(key));
            } else if (line[0] == '"' || line[0] == '@') {
                // Values belong to the latest section, and one that removes its key cannot hold
                // any.
                if (keys.empty() || keys.back().remove)
                    return Fail(m_index + 1, "a value outside a key", error);
                // ParseValue moves m_index over continuation lines, so the starting line is kept
                // for the error message.
                const std::size_t first = m_index;
                RegFileValue value;
                std::string what;
                if (!ParseValue(line, value, what))
                    return Fail(first + 1, what, error);
                keys.back().values.push_back(std::move(value));
            } else {
                return Fail(m_index + 1, "neither a key, a value nor a comment", error);
            }
        }
        return true;
    }

private:
    static bool Fail(std::size_t line, const std::string& what, std::string& error)
    {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // Takes a trimmed line such as [HKCU\A], or [-HKCU\A] to remove the key with its subkeys.
    static bool ParseSection(std::string_view line, RegFileKey& key)
    {
        if (line.size() < 2 || line.back() != ']')
            return false;
        std::string_view name = line.substr(1, line.size() - 2);
        key.remove = !name.empty() && name[0] == '-';
        if (key.remove)
            name.remove_prefix(1);
        // A root alone may be opened as a section but not removed.
        return ParseKeyName(name, key.root, key.path) && !(key.remove && key.path.empty());
    }

    // Reads a name, an equals sign and one form of data. It may advance m_index, leaving it on the
    // last line used so that the loop in Parse goes on after it.
    bool ParseValue(std::string_view line, RegFileValue& value, std::string& what)
    {
        std::string_view rest;
        if (line[0] == '@') {
            value.name.clear();
            rest = line.substr(1);
        } else if (!Unquote(line, value.name, rest)) {
            what = "a value name without its closing quote";
            return false;
        }
        if (!IsValidValueName(value.name)) {
            what = ValueNameProblem(value.name);
            return false;
        }
        rest = Trim(rest);
        if (rest.empty() || rest[0] != '=') {
            what = "no '=' after the value name";
            return false;
        }
        rest = Trim(rest.substr(1));
        // Serves as the message for every refusal below that does not set its own.
        what = "bad data " + std::string(rest);
        if (rest == "-") {
            value.remove = true;
            return true;
        }
        if (!rest.empty() && rest[0] == '"') {
            std::string text;
            std::string_view after;
            if (!Unquote(rest, text, after) || !Trim(after).empty())
                return false;
            value.value = {kRegSz, std::vector<std::uint8_t>(text.begin(), text.end())};
            value.value.data.push_back(0);
            return true;
        }
        if (StartsWithIgnoringCase(rest, "dword:")) {
            std::uint64_t number = 0;
            const std::string_view digits = rest.substr(6);
            // At most eight digits keeps the number within 32 bits, so the cast below loses
            // nothing.
            if (digits.size() > 8 || !ParseUnsigned(digits, 16, number))
                return false;
            value.value = {kRegDword, DwordData(static_cast<std::uint32_t>(number))};
            return true;
        }
        if (StartsWithIgnoringCase(rest, "hex")) {
            std::uint64_t type = kRegBinary;
            const auto colon = rest.find(':');
            if (colon == std::string_view::npos)
                return false;
            const std::string_view kind = rest.substr(3, colon - 3);
            // Plain "hex:" has an empty kind and stays binary, while "hex(1):" has the kind "(1)"
            // and takes type 1. The size test comes first so that the brackets enclose at least
            // one digit.
            if (!kind.empty() && (kind.size() < 3 || kind.front() != '(' || kind.back() != ')' || !ParseUnsigned(kind.substr(1, kind.size() - 2), 16, type) || type > UINT32_MAX))
                return false;
            std::string list(rest.substr(colon + 1));
            // A backslash at the end joins the next line: "01,\" followed by "  02" becomes
            // "01,02". The loop repeats while the joined text again ends in one.
            while (!list.empty() && list.back() == '\\') {
                list.pop_back();
                if (++m_index == m_lines.size()) {
                    what = "hex data going on past the end of the file";
                    return false;
                }
                list += Trim(m_lines[m_index]);
            }
            value.value.type = static_cast<std::uint32_t>(type);
            return ParseHexList(list, value.value.data);
        }
        return false;
    }

    std::vector<std::string_view> m_lines;
    std::size_t m_index = 0;
};

} // namespace

// Writes root and path before the path is checked, so after a false result callers can pass the
// path to KeyPathProblem. With an unknown root both keep their old values. A root alone gives an
// empty path.
bool ParseKeyName(std::string_view text, RegRoot& root, std::string& path)
{
    const auto slash = text.find('\\');
    const std::string_view rootName = text.substr(0, slash);
    if (EqualsIgnoringCase(rootName, "HKCU") || EqualsIgnoringCase(rootName, "HKEY_CURRENT_USER"))
        root = RegRoot::CurrentUser;
    else if (EqualsIgnoringCase(rootName, "HKLM") || EqualsIgnoringCase(rootName, "HKEY_LOCAL_MACHINE"))
        root = RegRoot::LocalMachine;
    else
        return false;
    path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
    return IsValidKeyPath(path);
}

std::string FullKeyName(RegRoot root, std::string_view path)
{
    std::string name = root == RegRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    if (!path.empty())
        name.append("\\").append(path);
    return name;
}

// Compares with the names TypeName gives, so the two cannot drift apart. Types outside this list,
// shown as REG_0x and a number, are not accepted.
bool ParseTypeName(std::string_view text, std::uint32_t& type)
{
    for (const std::uint32_t known : {kRegSz, kRegBinary, kRegDword}) {
        if (EqualsIgnoringCase(text, TypeName(known))) {
            type = known;
            return true;
        }
    }
    return false;
}

std::string TypeName(std::uint32_t type)
{
    switch (type) {
    case kRegSz: return "REG_SZ";
    case kRegBinary: return "REG_BINARY";
    case kRegDword: return "REG_DWORD";
    default: return "REG_0x" + Hex(type);
    }
}

bool ParseData(std::uint32_t type, std::string_view text, std::vector<std::uint8_t>& data)
{
    if (type == kRegSz) {
        data.assign(text.begin(), text.end());
        data.push_back(0);
        return true;
    }
    if (type == kRegBinary)
        return ParseHexPairs(text, data);
    if (type != kRegDword)
        return false;
    // Decimal or 0x hex, up to 0xffffffff; negative decimals for the signed settings.
    std::uint64_t number = 0;
    // The sign is handled here because ParseUnsigned takes none. Negative numbers are decimal and
    // reach down to -2147483648.
    const bool negative = !text.empty() && text[0] == '-';
    bool ok;
    if (negative)
        ok = ParseUnsigned(text.substr(1), 10, number) && number <= 0x80000000u;
    else if (StartsWithIgnoringCase(text, "0x"))
        ok = ParseUnsigned(text.substr(2), 16, number) && number <= UINT32_MAX;
    else
        ok = ParseUnsigned(text, 10, number) && number <= UINT32_MAX;
    if (!ok)
        return false;
    // Subtracting from zero in 64 bits and keeping the low 32 gives two's complement: -1 is stored
    // as ff ff ff ff.
    data = DwordData(static_cast<std::uint32_t>(negative ? 0 - number : number));
    return true;
}

// For display, not for reading back: text stops at its first NUL, and a REG_DWORD of the wrong
// size is shown as hex bytes rather than as a number.
std::string QueryLine(std::string_view name, const HiveValue& value)
{
    std::string data;
    if (value.type == kRegDword && value.data.size() == 4)
        data = "0x" + Hex(DwordOf(value.data));
    else if (value.type == kRegSz)
        data.assign(value.data.begin(), std::find(value.data.begin(), value.data.end(), 0));
    else
        data = UpperHex(value.data);
    return "    " + (name.empty() ? std::string("(Default)") : std::string(name)) + "    " + TypeName(value.type) + "    " + data;
}

// Keeps the order of keys and values as given and ends each section with a blank line.
// ParseRegFile reads the result.
std::string FormatRegFile(const std::vector<RegFileKey>& keys)
{
    std::string text = std::string(kRegFileHeader) + "\n\n";
    for (const RegFileKey& key : keys) {
        // Appended piece by piece: GCC 12 at -O3 takes a chain of + on a short literal for
        // an overlapping copy (a false -Wrestrict).
        text += key.remove ? "[-" : "[";
        text += FullKeyName(key.root, key.path);
        text += "]\n";
        for (const RegFileValue& value : key.values)
            text += ValueLine(value) + "\n";
        text += "\n";
    }
    return text;
}

bool ParseRegFile(std::string_view text, std::vector<RegFileKey>& keys, std::string& error)
{
    // The UTF-8 byte order mark has to go first, or the header line would not match. UTF-16 is
    // recognised by its own marks, in either byte order, to give a clearer error than a missing
    // header; keys is left untouched then.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        error = "line 1: UTF-16 text; save the file as UTF-8";
        return false;
    }
    return CRegFileParser(text).Parse(keys, error);
}
