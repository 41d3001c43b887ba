// The real folionex-reg binary on a hive of the test's own.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "registry/SqliteHive.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "tests/unit/HiveFixture.h"

namespace {

// Starts the command-line tool in a child process, feeds it stdin from a file and checks its exit
// code, its output and what it did to the registry store. Run is the one way to the tool; Store,
// Stored and Take reach the store directly through HiveFor in the test process, so the tool's
// claims are judged by a second route. A typical case prepares values, takes a Snapshot, calls Run
// and compares the store afterwards. The text files Run uses are shared by all runs of one test,
// so runs follow one another.
struct Outcome {
    // Stays -1 for a child that did not exit normally, which no case expects: they look for 0 or
    // 1.
    int exitCode = -1;
    std::string out;
    std::string err;
};

using Snapshot = std::map<std::string, std::vector<std::pair<std::string, HiveValue>>>;

// Adds no terminator. A string as the registry stores it needs its NUL counted in the view, as in
// std::string_view("again\0", 6); a plain literal stops before it.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A file that cannot be opened gives an empty string, because the stream's iterator is then at its
// end from the start.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// text is on its way to a reader in another process before the next line runs.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class RegToolTest : public HiveFixture {
protected:
    // args leaves out the program name, which is added here. input is all the child can read from
    // stdin, so with the default a question from the tool meets end of file instead of waiting.
    // Output goes to files rather than pipes, so the child can write any amount before the parent
    // starts reading.
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "")
    {
        const auto inPath = m_configHome / "stdin";
        const auto outPath = m_configHome / "stdout";
        const auto errPath = m_configHome / "stderr";
        WriteFile(inPath, input);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open(inPath.c_str(), O_RDONLY);
            // O_TRUNC matters from the second run of a test on: without it the tail of a longer
            // earlier output would stay behind the new one.
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            // The array borrows the characters of args, which live until execv replaces the
            // process image. execv wants non-const pointers and a null pointer as the last entry.
            std::vector<char*> argv{const_cast<char*>(FOLIONEX_REG)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(FOLIONEX_REG, argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers
            // inherited from the test process, which would otherwise run or be flushed twice.
            _exit(127);
        }
        int status = 0;
        // The output files are complete only once the child has ended, so the wait has to come
        // before the two ReadFile calls.
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outPath), ReadFile(errPath)};
    }

    // Every key and value of the user hive.
    static Snapshot Take()
    {
        Snapshot snapshot;
        // The empty path stands for the root, which therefore gets an entry of its own under "".
        Collect(HiveFor(RegRoot::CurrentUser), "", snapshot);
        return snapshot;
    }

    // Walks depth first and calls itself once per subkey. A failed ASSERT leaves just the current
    // call: the test is marked as failed, but Take still returns what was gathered.
    static void Collect(CHive& hive, const std::string& path, Snapshot& snapshot)
    {
        const auto key = hive.OpenKey(path);
        if (!key)
            return;
        std::vector<std::string> subKeys;
        // Indexing creates the entry even when the key has no values, so an empty key counts when
        // two snapshots are compared.
        ASSERT_TRUE(key->EnumValues(snapshot[path]));
        ASSERT_TRUE(key->EnumSubKeys(subKeys));
        for (const std::string& subKey : subKeys)
            Collect(hive, path.empty() ? subKey : path + "\\" + subKey, snapshot);
    }

    // Writes type and bytes as given, past the typed writers, so a test can set up data whose
    // length does not fit its type, such as a REG_DWORD of two bytes.
    static void Store(std::string_view path, std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data)
    {
        const auto key = HiveFor(RegRoot::CurrentUser).CreateKey(path);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetValue(name, type, data));
    }

    // The result of the query is not passed on. A missing key gives a default HiveValue, and tests
    // compare with HiveValue{} to show that a value is gone.
    static HiveValue Stored(std::string_view path, std::string_view name)
    {
        HiveValue value;
        if (const auto key = HiveFor(RegRoot::CurrentUser).OpenKey(path))
            key->QueryValue(name, value);
        return value;
    }

    // The settings most cases start from: one key of each type and a subkey.
    void StoreSample()
    {
        const CCurrentUserRegistryObject reg;
        // Printed as 01AB, which shows both the kept leading zero and the capital hex digits.
        const std::uint8_t placement[] = {0x01, 0xAB};
        ASSERT_TRUE(RegistryWriteDword(reg, "Software\\Quorvane\\Folionex", "BookNdx", 42));
        ASSERT_TRUE(RegistryWriteString(reg, "Software\\Quorvane\\Folionex", "Author", "Jane Austen"));
        ASSERT_TRUE(RegistryWriteBinary(reg, "Software\\Quorvane\\Folionex", "Placement", placement, 2));
        // Writing this default value also brings Books into being, a key with a subkey but no
        // values, which query lists as a bare line.
        ASSERT_TRUE(RegistryWriteString(reg, "Software\\Quorvane\\Folionex\\Books\\Emma", "", "Emma"));
    }
};

} // namespace

// The whole output is compared, so order and spacing count. The key line repeats the path as
// typed, with HKCU spelled out, while a value is printed under its stored name: asking for BOOKNDX
// prints BookNdx, and 42 appears as 0x2a. Without /s a subkey shows as its path alone; with it the
// listing goes on into Books and Emma. Command and switches are accepted in either case.
TEST_F(RegToolTest, queryPrintsKeyThenOneLinePerValue)
{
    StoreSample();
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"query", "HKCU\\Software\\Quorvane\\Folionex"},
         "HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\n"
         "    Author    REG_SZ    Jane Austen\n"
         "    BookNdx    REG_DWORD    0x2a\n"
         "    Placement    REG_BINARY    01AB\n"
         "HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\\Books\n"},
        {{"query", "HKEY_CURRENT_USER\\software\\quorvane\\folionex", "/v", "BOOKNDX"},
         "HKEY_CURRENT_USER\\software\\quorvane\\folionex\n"
         "    BookNdx    REG_DWORD    0x2a\n"},
        {{"query", "HKCU\\Software\\Quorvane\\Folionex\\Books\\Emma", "/ve"},
         "HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\\Books\\Emma\n"
         "    (Default)    REG_SZ    Emma\n"},
        {{"QUERY", "HKCU\\Software\\Quorvane", "/S"},
         "HKEY_CURRENT_USER\\Software\\Quorvane\n"
         "HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\n"
         "    Author    REG_SZ    Jane Austen\n"
         "    BookNdx    REG_DWORD    0x2a\n"
         "    Placement    REG_BINARY    01AB\n"
         "HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\\Books\n"
         "HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\\Books\\Emma\n"
         "    (Default)    REG_SZ    Emma\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.exitCode, 0) << c.args[1];
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, "");
    }
}

// The steps build on each other in one key: the second Text needs the first to overwrite, and the
// deletions at the end take away what the additions stored. Moving a case means checking the ones
// after it.
TEST_F(RegToolTest, addStoresTypedDataAndDeleteRemovesIt)
{
    const std::string key = "HKCU\\Software\\Test";
    const struct {
        std::vector<std::string> args;
        std::string name;
        // Type and exact bytes. Numbers lie lowest byte first, so -2, which is 0xFFFFFFFE, becomes
        // fe ff ff ff. Without /t the type is REG_SZ, and strings include their NUL. Without /d a
        // REG_DWORD is four zero bytes and a REG_SZ a single NUL.
        HiveValue stored;
    } adds[] = {
        {{"/v", "Hex", "/t", "REG_DWORD", "/d", "0x2A"}, "Hex", {kRegDword, {0x2a, 0, 0, 0}}},
        {{"/v", "Decimal", "/t", "reg_dword", "/d", "4294967295"}, "Decimal", {kRegDword, {0xff, 0xff, 0xff, 0xff}}},
        {{"/v", "Negative", "/t", "REG_DWORD", "/d", "-2"}, "Negative", {kRegDword, {0xfe, 0xff, 0xff, 0xff}}},
        {{"/v", "NoData", "/t", "REG_DWORD"}, "NoData", {kRegDword, {0, 0, 0, 0}}},
        {{"/v", "Text", "/d", "a \"b\" \\c"}, "Text", {kRegSz, Bytes(std::string_view("a \"b\" \\c\0", 9))}},
        {{"/v", "Empty", "/t", "REG_SZ"}, "Empty", {kRegSz, {0}}},
        {{"/ve", "/d", "default"}, "", {kRegSz, Bytes(std::string_view("default\0", 8))}},
        {{"/v", "Blob", "/t", "REG_BINARY", "/d", "00fFA1"}, "Blob", {kRegBinary, {0x00, 0xff, 0xa1}}},
        {{"/v", "Text", "/d", "again", "/f"}, "Text", {kRegSz, Bytes(std::string_view("again\0", 6))}},
    };
    for (const auto& add : adds) {
        std::vector<std::string> args{"add", key};
        args.insert(args.end(), add.args.begin(), add.args.end());
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.exitCode, 0) << add.name << ": " << outcome.err;
        EXPECT_EQ(Stored("Software\\Test", add.name), add.stored) << add.name;
    }
    // Text exists and /f is missing, so the tool asks first and takes its answer from the stdin
    // text. "yes" is accepted here and the shorter "y" for a deletion below.
    EXPECT_EQ(Run({"add", "HKCU\\Software\\Test", "/v", "Text", "/d", "asked"}, "yes\n").exitCode, 0);
    EXPECT_EQ(Stored("Software\\Test", "Text").data, Bytes(std::string_view("asked\0", 6)));

    // Without a value switch, add creates just the key. The key also holds a value named Empty, so
    // this shows that a subkey and a value may share a name.
    EXPECT_EQ(Run({"add", "HKCU\\Software\\Test\\Empty\\Key"}).exitCode, 0);
    EXPECT_TRUE(HiveFor(RegRoot::CurrentUser).OpenKey("software\\test\\empty\\key"));

    // The value was stored as Hex, so the deletion has to find it without regard to case.
    EXPECT_EQ(Run({"delete", key, "/v", "hex", "/f"}).exitCode, 0);
    EXPECT_EQ(Stored("Software\\Test", "Hex"), HiveValue{});
    EXPECT_EQ(Run({"delete", key, "/ve"}, "y\n").exitCode, 0);
    EXPECT_EQ(Stored("Software\\Test", ""), HiveValue{});
    EXPECT_EQ(Run({"delete", key, "/va", "/f"}).exitCode, 0);
    Snapshot snapshot = Take();
    // Indexing would also produce an empty entry for a key that is gone. The next check settles
    // that: Collect can reach the subkey only through this key.
    EXPECT_TRUE(snapshot["Software\\Test"].empty());
    EXPECT_TRUE(snapshot.contains("Software\\Test\\Empty\\Key")) << "/va keeps the subkeys";
    // With no value switch the key itself goes, together with the subkeys that /va left alone.
    EXPECT_EQ(Run({"delete", key, "/f"}).exitCode, 0);
    snapshot = Take();
    EXPECT_EQ(snapshot.size(), 2u) << "only the root and Software are left";
    EXPECT_TRUE(snapshot.contains("Software"));
}

// All cases run against one store and one snapshot taken before the first, so a case that leaves a
// change behind also makes the later ones fail. To add a case, choose input that must end with
// exit code 1 and a single line on stderr.
TEST_F(RegToolTest, badInputFailsWithOneLineAndChangesNothing)
{
    StoreSample();
    const std::string key = "HKCU\\Software\\Quorvane\\Folionex";
    const auto regFile = (m_configHome / "in.reg").string();
    // A valid beginning that would turn BookNdx from 42 into 1 and create Added. The bad line
    // comes after it, so an import that kept what it had read so far would show up in the
    // snapshot.
    const std::string header = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex]\n"
                               "\"BookNdx\"=dword:00000001\n\"Added\"=\"x\"\n";
    // Some inputs sit right at an edge: 0x100000000 is one more than 32 bits can hold, "abc"
    // leaves half a byte over, and dword:123456789 has nine digits where eight fit. For the
    // overwrite cases the sample's BookNdx must already exist, or the tool would have nothing to
    // ask.
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string input;
        // Written to regFile before the run; empty means that no file is written.
        std::string file;
    } cases[] = {
        {"noCommand", {}, "", ""},
        {"valuesWithArgument", {"--values", key}, "", ""},
        {"unknownCommand", {"copy", key}, "", ""},
        {"missingKey", {"query", "HKCU\\Software\\Nothing"}, "", ""},
        {"missingValue", {"query", key, "/v", "Nothing"}, "", ""},
        {"unknownRoot", {"query", "HKCR\\Software"}, "", ""},
        {"doubledBackslash", {"add", "HKCU\\Software\\\\X", "/v", "N", "/d", "1"}, "", ""},
        {"componentTooLong", {"add", "HKCU\\" + std::string(256, 'k')}, "", ""},
        {"valueNameTooLong", {"add", key, "/v", std::string(16384, 'v')}, "", ""},
        {"dwordNotANumber", {"add", key, "/v", "N", "/t", "REG_DWORD", "/d", "12x"}, "", ""},
        {"dwordTooLarge", {"add", key, "/v", "N", "/t", "REG_DWORD", "/d", "0x100000000"}, "", ""},
        {"binaryOddDigits", {"add", key, "/v", "N", "/t", "REG_BINARY", "/d", "abc"}, "", ""},
        {"unknownType", {"add", key, "/v", "N", "/t", "REG_QWORD", "/d", "1"}, "", ""},
        {"switchWithoutValue", {"add", key, "/v"}, "", ""},
        {"valueAndDefault", {"add", key, "/v", "N", "/ve"}, "", ""},
        {"switchOfAnotherCommand", {"query", key, "/f"}, "", ""},
        {"overwriteRefused", {"add", key, "/v", "BookNdx", "/t", "REG_DWORD", "/d", "1"}, "n\n", ""},
        {"overwriteUnanswered", {"add", key, "/v", "BookNdx", "/t", "REG_DWORD", "/d", "1"}, "", ""},
        {"deleteRefused", {"delete", key}, "no\n", ""},
        {"deleteMissingValue", {"delete", key, "/v", "Nothing", "/f"}, "", ""},
        {"deleteRoot", {"delete", "HKCU", "/f"}, "", ""},
        {"exportMissingKey", {"export", "HKCU\\Nothing", regFile}, "", ""},
        {"importMissingFile", {"import", regFile + ".none"}, "", ""},
        {"importNoHeader", {"import", regFile}, "", "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n"},
        {"importBadDwordLast", {"import", regFile}, "", header + "\"N\"=dword:123456789\n"},
        {"importBadHex", {"import", regFile}, "", header + "\"N\"=hex:01,2\n"},
        {"importUnclosedString", {"import", regFile}, "", header + "\"N\"=\"abc\n"},
        {"importBadEscape", {"import", regFile}, "", header + "\"N\"=\"a\\nb\"\n"},
        {"importValueBeforeKey", {"import", regFile}, "", "Windows Registry Editor Version 5.00\n\"N\"=\"x\"\n"},
        {"importBadKey", {"import", regFile}, "", header + "[HKEY_CURRENT_USER\\A\\\\B]\n"},
        {"importUnknownLine", {"import", regFile}, "", header + "N=1\n"},
        {"importContinuationAtEnd", {"import", regFile}, "", header + "\"N\"=hex:01,\\\n"},
    };
    const Snapshot before = Take();
    for (const auto& c : cases) {
        if (!c.file.empty())
            WriteFile(regFile, c.file);
        const Outcome outcome = Run(c.args, c.input);
        EXPECT_EQ(outcome.exitCode, 1) << c.label;
        // Counts line ends, so both a second line and a message without its newline fail.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << c.label << ": " << outcome.err;
        EXPECT_TRUE(outcome.err.starts_with("folionex-reg: ")) << c.label << ": " << outcome.err;
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both snapshots
        // in full.
        EXPECT_TRUE(Take() == before) << c.label << " changed the hive";
        // Keeps one case's file from reaching the next. Removing a file that does not exist is no
        // error.
        std::filesystem::remove(regFile);
    }
}

TEST_F(RegToolTest, exportThenImportRestoresEveryTypeByteForByte)
{
    const std::string key = "Software\\Quorvane\\Folionex";
    // Long enough to need continuation lines in the export. Because 7 is odd, i * 7 cut to a byte
    // does not repeat within 256 steps, so all 200 bytes differ and a lost or swapped one shows.
    // The first three are 00, 07 and 0e.
    std::vector<std::uint8_t> longBlob(200);
    for (std::size_t i = 0; i < longBlob.size(); ++i)
        longBlob[i] = static_cast<std::uint8_t>(i * 7);
    Store(key, "Plain", kRegSz, Bytes(std::string_view("Jane Austen\0", 12)));
    Store(key, "Quote\"d \\name", kRegSz, Bytes(std::string_view("C:\\Books\\\"Emma\"\0", 16)));
    // A quoted string in the file stands for text with a NUL at its end. These three bytes have
    // none, so the export has to write them as hex(1):61,62,63 for the import to give back the
    // same length.
    Store(key, "NoNul", kRegSz, Bytes("abc"));
    Store(key, "TwoLines", kRegSz, Bytes(std::string_view("one\ntwo\0", 8)));
    Store(key, "EmptyText", kRegSz, {});
    Store(key, "", kRegSz, Bytes(std::string_view("default\0", 8)));
    // Lowest byte first, so the bytes 2a 00 00 80 are expected in the file as dword:8000002a.
    Store(key, "Number", kRegDword, {0x2a, 0, 0, 0x80});
    // The eight digits after dword: describe four bytes, so that form would lose the fact that
    // only two are stored. The final comparison requires the two bytes back.
    Store(key, "ShortNumber", kRegDword, {1, 2});
    Store(key, "Blob", kRegBinary, longBlob);
    Store(key, "EmptyBlob", kRegBinary, {});
    Store(key, "Other", 7, Bytes(std::string_view("a\0b\0\0", 5)));
    Store(key + "\\Books\\Emma", "Percentage Complete", kRegDword, {50, 0, 0, 0});
    // A key without values leaves nothing but its bracketed line in the file, and the import must
    // create it from that.
    ASSERT_TRUE(HiveFor(RegRoot::CurrentUser).CreateKey(key + "\\Empty"));
    const Snapshot original = Take();

    const auto file = m_configHome / "settings.reg";
    ASSERT_EQ(Run({"export", "HKCU\\Software", file.string()}).exitCode, 0);
    const std::string text = ReadFile(file);
    // Most fragments begin and end with a newline, so they match whole lines and not part of a
    // longer one. The last one is the break inside the long blob: comma, backslash, newline and
    // two spaces.
    for (const char* line : {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n",
                             "\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex]\n", "\n\"Plain\"=\"Jane Austen\"\n",
                             "\n\"Quote\\\"d \\\\name\"=\"C:\\\\Books\\\\\\\"Emma\\\"\"\n", "\n@=\"default\"\n",
                             "\n\"Number\"=dword:8000002a\n", "\n\"NoNul\"=hex(1):61,62,63\n", "\n\"EmptyBlob\"=hex:\n",
                             "\n\"Other\"=hex(7):61,00,62,00,00\n", "\n\"Blob\"=hex:00,07,0e,", ",\\\n  "})
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n"
                                                      << text;

    // With /y the file is replaced without a question.
    ASSERT_EQ(Run({"export", "HKCU\\Software", file.string(), "/y"}).exitCode, 0);
    EXPECT_EQ(ReadFile(file), text);

    ASSERT_EQ(Run({"delete", "HKCU\\Software", "/f"}).exitCode, 0);
    // Makes sure the deletion had an effect. Otherwise the last comparison could hold without the
    // import doing anything.
    ASSERT_NE(Take(), original);
    const Outcome imported = Run({"import", file.string()});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(Take(), original);
}

TEST_F(RegToolTest, importRefusesKeysTooDeepAndNulNamesByLine)
{
    StoreSample();
    std::string deep = "HKEY_CURRENT_USER";
    // One component more than kMaxKeyDepth below the root; the root's own name is not counted.
    for (std::size_t i = 0; i < kMaxKeyDepth + 1; ++i)
        deep += "\\k";
    const struct {
        const char* label;
        // Strings with a NUL inside are built with an explicit length, 23 and 20 characters, since
        // a plain literal would end at the NUL.
        std::string line;
        const char* message;
    } cases[] = {
        {"keyTooDeep", "[" + deep + "]", "line 4: a key is nested deeper than 512 levels"},
        {"nulInKeyName", std::string("[HKEY_CURRENT_USER\\A\0B]", 23), "line 4: a key name holds a NUL character"},
        {"nulInValueName", std::string("\"N\0M\"=dword:00000001", 20), "line 4: a value name holds a NUL character"},
    };
    const auto file = m_configHome / "hostile.reg";
    const Snapshot before = Take();
    for (const auto& c : cases) {
        // The header, the empty line and a valid key take up the first three lines, which makes
        // the line under test number 4. Key A is not in the sample, so the snapshot also shows
        // whether it was created before the failure.
        WriteFile(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n" + c.line + "\n");
        const Outcome outcome = Run({"import", file.string()});
        EXPECT_EQ(outcome.exitCode, 1) << c.label;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.label << ": " << outcome.err;
        EXPECT_EQ(outcome.out.find("completed successfully"), std::string::npos) << c.label;
        EXPECT_TRUE(Take() == before) << c.label << " changed the hive";
    }
    // The root name has 17 characters and the backslash is the 18th, so substr(18) leaves the bare
    // chain of k components. The add command must refuse it just as the import does.
    EXPECT_NE(Run({"add", "HKCU\\" + deep.substr(18)}).err.find("deeper than 512 levels"), std::string::npos);
}

TEST_F(RegToolTest, deepestTreeQueriesExportsAndDeletesWhole)
{
    std::string path = "Deep";
    // "Deep" is already level 1 and the loop adds kMaxKeyDepth - 1 more, so the path ends exactly
    // at the deepest level allowed.
    for (std::size_t depth = 1; depth < kMaxKeyDepth; ++depth)
        path += "\\k";
    Store(path, "Bottom", kRegDword, {1, 0, 0, 0});
    // A second branch near the top: each walk has to come all the way back up the long chain, or
    // start with this one, and still cover both.
    Store("Deep\\Side", "Wide", kRegDword, {2, 0, 0, 0});
    const Snapshot original = Take();

    const Outcome query = Run({"query", "HKCU\\Deep", "/s"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_NE(query.out.find("HKEY_CURRENT_USER\\" + path + "\n    Bottom    REG_DWORD    0x1\n"), std::string::npos);
    const auto file = m_configHome / "deep.reg";
    ASSERT_EQ(Run({"export", "HKCU\\Deep", file.string()}).exitCode, 0);

    const Outcome removed = Run({"delete", "HKCU\\Deep", "/f"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(Take().contains("Deep"));
    const Outcome imported = Run({"import", file.string()});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(Take(), original);
}

TEST_F(RegToolTest, importReadsWindowsFilesWithDeletions)
{
    StoreSample();
    const auto file = m_configHome / "windows.reg";
    // Puts together what such files may contain: a UTF-8 byte order mark, CRLF line ends, a
    // comment, a key section with a minus that deletes the key, =- that deletes a value, DWORD in
    // capitals, and hex data continued on an indented line.
    WriteFile(file, "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                    "; written on Windows\r\n"
                    "[-HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\\Books]\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex]\r\n"
                    "\"Author\"=-\r\n"
                    "\"SortCol\"=DWORD:00000002\r\n"
                    "\"FrameSet\"=hex:01,02,\\\r\n"
                    "  03\r\n");
    const Outcome outcome = Run({"import", file.string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const Snapshot snapshot = Take();
    EXPECT_FALSE(snapshot.contains("Software\\Quorvane\\Folionex\\Books"));
    EXPECT_EQ(Stored("Software\\Quorvane\\Folionex", "Author"), HiveValue{});
    EXPECT_EQ(Stored("Software\\Quorvane\\Folionex", "SortCol"), (HiveValue{kRegDword, {2, 0, 0, 0}}));
    EXPECT_EQ(Stored("Software\\Quorvane\\Folionex", "FrameSet"), (HiveValue{kRegBinary, {1, 2, 3}}));
    // The section names the key without mentioning BookNdx, so an import has to merge into the key
    // and leave its other values alone.
    EXPECT_EQ(Stored("Software\\Quorvane\\Folionex", "BookNdx"), (HiveValue{kRegDword, {42, 0, 0, 0}}));
}

// The listing of every stored value: each row under the key it lives in, the key in the form
// query takes, the table's own words, and no hive touched.
TEST_F(RegToolTest, valuesListsEveryStoredValueUnderItsKey)
{
    const Outcome outcome = Run({"--values"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // Has to stand before StoreSample at the end, which writes to the store itself.
    EXPECT_FALSE(std::filesystem::exists(HiveFile()));

    std::istringstream lines(outcome.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(std::regex_match(line, std::regex(" +NAME +TYPE +DEFAULT +OWNER"))) << line;
    std::vector<ValueDescription> listed;
    std::string key;
    // Columns are parted by at least two spaces and the first three groups take as little as they
    // can, so a single space stays inside a cell. "Book Title" and "left -1, top -1, right -1,
    // bottom -1" each come out as one field. The owner may hold no space.
    const std::regex row("    (.+?)  +(.+?)  +(.+?)  +(\\S+)");
    for (std::smatch fields; std::getline(lines, line);) {
        // A line that is not indented names the key for the rows below it, up to the next such
        // line.
        if (!line.starts_with(" ")) {
            key = line;
            continue;
        }
        ASSERT_TRUE(std::regex_match(line, fields, row)) << line;
        // The fields point into line, so they are copied into strings here, before the next
        // getline overwrites it.
        listed.push_back({fields[1], key, fields[2], fields[3], fields[4]});
    }
    const auto same = [](const ValueDescription& a, const ValueDescription& b) {
        return std::tie(a.name, a.key, a.type, a.fallback, a.owner) == std::tie(b.name, b.key, b.type, b.fallback, b.owner);
    };
    const std::vector<ValueDescription> table = DescribeProgramValues();
    // Order counts as well as content.
    EXPECT_TRUE(std::ranges::equal(listed, table, same)) << outcome.out;

    const std::string program = "HKCU\\Software\\Quorvane\\Folionex";
    const std::string book = program + "\\Books\\<volume>\\<file>";
    // Agreement with the table shows only that the tool prints what DescribeProgramValues returns.
    // These fixed rows pin down the content itself, among them a rectangle listed as one row for
    // its four numbers.
    const ValueDescription expected[] = {
        {"ScollTime", book, "REG_DWORD", "287", "CBookRecord"},
        {"Version", book, "REG_DWORD", "-1", "CBookRecord"},
        {"WindowRect", book, "REG_DWORD x4 (.X .Y .CX .CY)", "left -1, top -1, right -1, bottom -1", "CBookRecord"},
        {"Book Title", book, "REG_SZ", "(none)", "CBookRecord"},
        {"FrameSet", program, "REG_BINARY", "(none)", "PersistFramePlacement"},
        {"VendorSite", program, "REG_SZ", "https://www.quorvane.example", "VendorSite"},
        {"HideTb", program, "REG_DWORD", "0", "CHTMLdlg"},
    };
    for (const ValueDescription& value : expected)
        EXPECT_EQ(std::ranges::count_if(listed, [&](const ValueDescription& v) { return same(v, value); }), 1) << value.name;

    // The key as listed is one that query takes.
    StoreSample();
    EXPECT_EQ(Run({"query", program, "/v", "BookNdx"}).exitCode, 0);
}
