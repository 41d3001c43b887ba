// The logon entry as a desktop reads it: parsed back by the Desktop Entry rules, checked by
// desktop-file-validate, and started by gio as a desktop starts it at logon.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/LogonEntry.h"
#include "tests/support/ScopedConfigHome.h"
#include "tests/unit/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    // A file that cannot be opened gives empty text, which the callers' comparisons then report.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The arguments a desktop runs for an entry: the Exec key of the [Desktop Entry] group, unescaped
// as a string value, then split by the Exec quoting rules (a quoted argument is quoted whole;
// inside the quotes ", `, $ and \ come escaped; a literal % is doubled). Nothing when the entry
// breaks a rule.
std::optional<std::vector<std::string>> ExecArguments(const std::string& entry)
{
    std::istringstream lines(entry);
    std::string line;
    std::string group;
    std::optional<std::string> raw;
    while (std::getline(lines, line)) {
        // Only the latest group header counts, so an Exec key in another group is ignored.
        if (line.starts_with('['))
            group = line;
        else if (group == "[Desktop Entry]" && line.starts_with("Exec=")) {
            // A second Exec key in the group makes the entry invalid, rather than one of the two
            // winning.
            if (raw)
                return std::nullopt;
            raw = line.substr(5);
        }
    }
    if (!raw)
        return std::nullopt;

    // First pass: the escapes of a string value. A dollar sign written as \\$ in the file becomes
    // \$ here and $ in the second pass; a backslash inside quotes takes four in the file, then
    // two, then one.
    std::string value;
    for (std::size_t i = 0; i < raw->size(); ++i) {
        if ((*raw)[i] != '\\') {
            value += (*raw)[i];
            continue;
        }
        // A backslash as the last character escapes nothing and breaks the rule.
        if (++i == raw->size())
            return std::nullopt;
        switch ((*raw)[i]) {
        case 's': value += ' '; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case '\\': value += '\\'; break;
        default: return std::nullopt;
        }
    }

    const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> arguments;
    std::string argument;
    // Tells an empty argument from none: a bare pair of quotes sets it, so an empty string is
    // added, while extra spaces add nothing.
    bool started = false;
    bool quoted = false;
    // Set by a closing quote until the next space. It makes "a"b invalid, because an argument is
    // quoted whole or not at all.
    bool closed = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (closed && c != ' ')
            return std::nullopt;
        // Comes before the test for quotes, so it holds inside and outside them. %% gives one
        // percent sign; a field code such as %f is refused, as no entry here should contain one.
        if (c == '%') {
            if (i + 1 == value.size() || value[i + 1] != '%')
                return std::nullopt;
            argument += value[++i];
            started = true;
        } else if (quoted) {
            if (c == '"') {
                quoted = false;
                closed = true;
            } else if (c == '\\') {
                // Inside quotes a backslash may stand only before one of these four characters;
                // the character after it is taken as it is.
                if (i + 1 == value.size() || std::string_view("\"`$\\").find(value[i + 1]) == std::string_view::npos)
                    return std::nullopt;
                argument += value[++i];
            } else if (c == '`' || c == '$') {
                // These two must not stand bare even inside quotes.
                return std::nullopt;
            } else {
                argument += c;
            }
        } else if (c == ' ') {
            if (started)
                arguments.push_back(argument);
            argument.clear();
            // Clearing closed as well lets the next argument begin after a quoted one.
            started = closed = false;
        } else if (c == '"' && !started) {
            // A quote opens only at the start of an argument. Later in an unquoted one it falls
            // through to the reserved characters and is refused.
            started = quoted = true;
        } else if (reserved.find(c) != std::string_view::npos) {
            return std::nullopt;
        } else {
            argument += c;
            started = true;
        }
    }
    // The text ended inside an open quote.
    if (quoted)
        return std::nullopt;
    // The last argument has no space after it to add it in the loop.
    if (started)
        arguments.push_back(argument);
    return arguments;
}

// Every file in the autostart folder, so that a left-over temporary file shows.
std::vector<std::string> AutostartFiles()
{
    std::vector<std::string> names;
    // The iterator gives no fixed order, which does not matter to callers that expect a single
    // name. It throws if the folder does not exist.
    for (const auto& entry : fs::directory_iterator(fs::path(LogonEntryPath()).parent_path()))
        names.push_back(entry.path().filename().string());
    return names;
}

int ExitCodeOf(const std::vector<std::string>& argv)
{
    CChildProcess child(argv);
    // -1 keeps a program that could not be started from looking like a success with exit code 0.
    return child.Started() ? child.Wait() : -1;
}

struct FolderCase {
    // Test names may hold only letters, digits and underscores, so the folder name with its odd
    // characters cannot serve as one.
    const char* label;
    std::string folderName;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.folderName; }

class LogonEntryFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    ScopedConfigHome m_home;
};

TEST_P(LogonEntryFolder, ParsesBackToTheExactProgramAndStart)
{
    const std::string folder = "/opt/" + GetParam().folderName + "/";
    ASSERT_TRUE(CreateLogonEntry(folder));

    // The entry is judged twice: the parser above proves that the exact folder comes back, and the
    // validator is a check that does not depend on this test's reading of the rules.
    const std::string entry = ReadFile(LogonEntryPath());
    const auto arguments = ExecArguments(entry);
    ASSERT_TRUE(arguments) << entry;
    EXPECT_EQ(*arguments, (std::vector<std::string>{folder + "Folionex", "Start"})) << entry;
    EXPECT_EQ(ExitCodeOf({"/usr/bin/desktop-file-validate", LogonEntryPath()}), 0) << entry;
}

// Each folder needs its own kind of escaping. "100% %f %%u" has to be written as 100%% %%f %%%%u,
// and a line break as \n, since a real one would end the Exec line. The last case mixes several
// kinds.
INSTANTIATE_TEST_SUITE_P(Folders, LogonEntryFolder, ::testing::Values(FolderCase{"Plain", "Folionex"}, FolderCase{"Spaces", "My Programs/Folionex 1.46"}, FolderCase{"DoubleQuotes", "The \"Best\" Reader"}, FolderCase{"DollarSigns", "$HOME and ${PATH}"}, FolderCase{"Backslashes", "back\\slash\\\\twice\\"}, FolderCase{"Backquotes", "`id`"}, FolderCase{"PercentSigns", "100% %f %%u"}, FolderCase{"ShellCharacters", "it's <a> ~|&;*?#()"}, FolderCase{"TabAndLineBreaks", "tab\there\nline\rreturn"}, FolderCase{"NonAscii", "Bücher · 書"}, FolderCase{"AllAtOnce", "a \"b\" $c `d` \\e %f 'g'"}),
                         [](const auto& info) { return std::string(info.param.label); });

class LogonEntryTest : public ::testing::Test {
protected:
    ScopedConfigHome m_home;
};

TEST_F(LogonEntryTest, CreateWritesAnApplicationEntryAndRemoveDeletesIt)
{
    ASSERT_TRUE(CreateLogonEntry("/opt/Folionex/"));
    EXPECT_EQ(LogonEntryPath(), (m_home.Path() / "autostart" / "Folionex.desktop").string());
    EXPECT_EQ(ReadFile(LogonEntryPath()), "[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=Folionex\n"
                                          "Comment=Starts Folionex at logon\n"
                                          "Exec=\"/opt/Folionex/Folionex\" Start\n");

    EXPECT_TRUE(RemoveLogonEntry());
    EXPECT_FALSE(fs::exists(LogonEntryPath()));
    EXPECT_TRUE(RemoveLogonEntry()) << "a missing entry is no failure";
}

TEST_F(LogonEntryTest, FolderWithoutTrailingSlashGetsOne)
{
    ASSERT_TRUE(CreateLogonEntry("/opt/Folionex"));
    EXPECT_EQ(ExecArguments(ReadFile(LogonEntryPath())),
              (std::vector<std::string>{"/opt/Folionex/Folionex", "Start"}));
}

TEST_F(LogonEntryTest, CreateReplacesTheEntryAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(CreateLogonEntry("/old/place/"));
    ASSERT_TRUE(CreateLogonEntry("/new/place/"));
    EXPECT_EQ(ExecArguments(ReadFile(LogonEntryPath())),
              (std::vector<std::string>{"/new/place/Folionex", "Start"}));
    // The folder must hold exactly one file after two writes, so the second replaced the first and
    // no temporary file is left.
    EXPECT_EQ(AutostartFiles(), std::vector<std::string>{"Folionex.desktop"});
}

TEST_F(LogonEntryTest, FailedWriteKeepsNothingBehind)
{
    // A folder in the entry's place: the rename onto it fails after the temporary file is written.
    fs::create_directories(fs::path(LogonEntryPath()) / "occupied");
    EXPECT_FALSE(CreateLogonEntry("/opt/Folionex/"));
    // The one name left is the folder put there by the test, so the temporary file was cleaned up
    // after the failure.
    EXPECT_EQ(AutostartFiles(), std::vector<std::string>{"Folionex.desktop"});
    EXPECT_TRUE(fs::is_directory(LogonEntryPath()));
}

TEST_F(LogonEntryTest, MissingFoldersAreCreatedPrivate)
{
    // Two levels are missing, so creating only the last folder would not be enough.
    const fs::path configHome = m_home.Path() / "not" / "there";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    ASSERT_TRUE(CreateLogonEntry("/opt/Folionex/"));
    EXPECT_TRUE(fs::is_regular_file(configHome / "autostart" / "Folionex.desktop"));
    // Checks each folder that had to be created, from the innermost out. The scoped home itself
    // existed before and is left out.
    for (const fs::path& folder : {configHome / "autostart", configHome, configHome.parent_path()}) {
        struct stat info { };
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(LogonEntryTest, WithoutXdgConfigHomeTheEntryIsUnderDotConfig)
{
    // Copied before HOME changes, since setenv may invalidate the pointer from getenv.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", m_home.Path().c_str(), 1);
    // The null pointer stands for an unset variable; the cast gives both elements one type. A
    // relative path must be treated as if the variable were not set.
    for (const char* xdg : {static_cast<const char*>(nullptr), "relative/config"}) {
        if (xdg)
            setenv("XDG_CONFIG_HOME", xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(LogonEntryPath(), (m_home.Path() / ".config" / "autostart" / "Folionex.desktop").string());
    }
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(LogonEntryTest, FolderThatNoEntryCanNameIsRefused)
{
    // A relative path, a byte that is not valid UTF-8, and a control character for which a string
    // value has no escape. The second literal is split because the b after \xff would be read as
    // another hex digit.
    for (const std::string folder : {"relative/Folionex/", "/opt/bad\xff"
                                                           "bytes/",
                                     "/opt/bell\a/"}) {
        EXPECT_FALSE(CreateLogonEntry(folder)) << folder;
        EXPECT_FALSE(fs::exists(LogonEntryPath())) << folder;
    }
}

TEST_F(LogonEntryTest, RunningProgramFolderHoldsThisTest)
{
    const std::string folder = RunningProgramFolder();
    // Program names are appended straight to this folder, so it must end with a slash.
    ASSERT_TRUE(folder.ends_with('/'));
    // Compares the files themselves and not their paths, so links on the way do not matter. It
    // needs the test program to be called LogonEntryTest.
    EXPECT_TRUE(fs::equivalent(folder + "LogonEntryTest", "/proc/self/exe"));
}

// gio starts the entry as a desktop does at logon; a stand-in program records its arguments.
TEST_F(LogonEntryTest, DesktopStartsTheProgramInAnAwkwardFolder)
{
    const fs::path folder = m_home.Path() / "My \"Books\" $HOME `x` \\y 'z' & (ü)\tend";
    fs::create_directories(folder);
    const fs::path record = m_home.Path() / "started";
    {
        // The inner scope closes the script before it is run; the system refuses to execute a file
        // that is still open for writing.
        std::ofstream program(folder / "Folionex");
        // $0 is the path the script was started by, so the record shows the program first and its
        // arguments after it. Writing to a .part file and renaming it means that the record, once
        // it exists, is complete.
        program << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$FX_STARTED.part\" && mv \"$FX_STARTED.part\" \"$FX_STARTED\"\n";
    }
    fs::permissions(folder / "Folionex", fs::perms::owner_all);
    // Reaches the script through the environment that gio passes on.
    setenv("FX_STARTED", record.c_str(), 1);

    ASSERT_TRUE(CreateLogonEntry(folder.string() + "/"));
    ASSERT_EQ(ExitCodeOf({"/usr/bin/gio", "launch", LogonEntryPath()}), 0) << ReadFile(LogonEntryPath());

    // gio may return before the program has run, so its exit code proves only the launch. The loop
    // polls for the record for up to 20 seconds; if none appears, the comparison below fails on
    // empty text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFile(record), (folder / "Folionex").string() + "\nStart\n");
}

} // namespace
