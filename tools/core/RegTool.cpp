// folionex-reg: a command-line editor for the settings hive, in the syntax of the Windows reg
// command, so that users can inspect and repair their settings and tests can check them.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "registry/SqliteHive.h"
#include "registry/ProgramValues.h"
#include "tools/core/RegText.h"

namespace {

// Shown on request by main; a faulty command line gets a one-line error that points here instead.
constexpr const char* kUsage = "usage: folionex-reg query KEY [/v NAME | /ve] [/s]\n"
                               "       folionex-reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]\n"
                               "       folionex-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
                               "       folionex-reg export KEY FILE [/y]\n"
                               "       folionex-reg import FILE\n"
                               "       folionex-reg --values\n"
                               "KEY is HKCU\\..., HKEY_CURRENT_USER\\..., HKLM\\... or HKEY_LOCAL_MACHINE\\...\n"
                               "--values lists every value Folionex stores: its name, key, type, default and owner.\n";

// Returns the exit code for failure, so that a command can report and leave in one return
// statement. Messages go to stderr, apart from query output.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "folionex-reg: %s\n", message.c_str());
    return 1;
}

int Done()
{
    std::printf("The operation completed successfully.\n");
    return 0;
}

// The parsed command line. The optionals tell an absent switch from an empty value: valueName
// without a value means no /v or /ve, while an empty string means the default value.
struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::optional<std::string> valueName; // /v NAME, or "" for /ve
    std::optional<std::string> type;
    std::optional<std::string> data;
    bool allValues = false; // /va
    bool force = false; // /f
    bool recurse = false; // /s
    bool overwriteFile = false; // /y
};

// What a command accepts: the exact number of positional arguments, and its switches in lower case
// without their leading sign.
struct CommandForm {
    std::size_t positionals;
    std::set<std::string> switches;
};

// ParseArguments checks against this table, so a command can rely on its positional arguments
// being there. A new command needs an entry here and a branch in main.
const std::map<std::string, CommandForm> kCommands = {
    {"query", {1, {"v", "ve", "s"}}},
    {"add", {1, {"v", "ve", "t", "d", "f"}}},
    {"delete", {1, {"v", "ve", "va", "f"}}},
    {"export", {2, {"y"}}},
    {"import", {1, {}}},
};
// Every switch of any command. It tells a switch used with the wrong command, which is an error,
// from an argument that merely starts with a slash.
const std::set<std::string> kSwitches = {"v", "ve", "va", "t", "d", "f", "s", "y"};

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Switches start with / or -, in any case. An argument that is no known switch (a file path
// such as /tmp/settings.reg) is a positional argument.
bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error)
{
    if (argc < 2 || !kCommands.contains(Lower(argv[1]))) {
        error = argc < 2 ? "no command given" : "unknown command " + std::string(argv[1]);
        return false;
    }
    args.command = Lower(argv[1]);
    const CommandForm& form = kCommands.at(args.command);
    std::set<std::string> seen;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Too short an argument, or one without a leading sign, gets an empty name, which is in no
        // switch set. For /tmp/settings.reg the name is "tmp/settings.reg", also unknown, so both
        // become positional.
        const std::string name = arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') ? Lower(arg.substr(1)) : "";
        if (!kSwitches.contains(name)) {
            args.positional.push_back(arg);
            continue;
        }
        if (!form.switches.contains(name)) {
            error = "the switch " + arg + " does not belong to " + args.command;
            return false;
        }
        if (!seen.insert(name).second) {
            error = "the switch " + arg + " is given twice";
            return false;
        }
        // The next argument is taken as it stands, even if it looks like a switch: /d /f stores
        // the text "/f" and does not force. Negative numbers after /d get through the same way.
        if (name == "v" || name == "t" || name == "d") {
            if (++i == argc) {
                error = "the switch " + arg + " needs a value";
                return false;
            }
            (name == "v" ? args.valueName : name == "t" ? args.type
                                                        : args.data)
                = argv[i];
        } else if (name == "ve") {
            args.valueName = "";
        }
        args.allValues |= name == "va";
        args.force |= name == "f";
        args.recurse |= name == "s";
        args.overwriteFile |= name == "y";
    }
    // Each contains() counts as 0 or 1, so the sum is the number of these switches given. /v and
    // /ve would both set valueName, and /va names no single value.
    if (seen.contains("v") + seen.contains("ve") + seen.contains("va") > 1) {
        error = "give only one of /v, /ve and /va";
        return false;
    }
    if (args.positional.size() != form.positionals) {
        error = args.positional.size() < form.positionals ? "too few arguments for " + args.command
                                                          : "unexpected argument " + args.positional.back();
        return false;
    }
    if (args.valueName && !IsValidValueName(*args.valueName)) {
        error = ValueNameProblem(*args.valueName);
        return false;
    }
    return true;
}

// Only "y" or "yes", in any case, agrees. End of input counts as no, so a script without input
// changes nothing unless it gives the switch that skips the question.
bool Confirm(const std::string& question)
{
    std::printf("%s (Yes/No)? ", question.c_str());
    // The prompt has no line end, so it could otherwise stay in the buffer while the program
    // waits.
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer))
        std::printf("\n");
    answer = Lower(answer);
    return answer == "y" || answer == "yes";
}

std::string ValueLabel(const std::string& name)
{
    return name.empty() ? "(Default)" : name;
}

// Runs a change to a hive as one write: all of it lands or none.
template <class Change>
bool Transaction(CHive& hive, Change change)
{
    // Without a started write there is nothing to undo, so this path returns without a rollback.
    if (!hive.BeginWrite())
        return false;
    // The commit runs only if change returns true; a false result or a failed commit leads to the
    // rollback below.
    if (change() && hive.CommitWrite())
        return true;
    hive.RollbackWrite();
    return false;
}

// Prints a key and its values, then its subkeys: their names only, or with /s all of them.
// With a value name, only keys holding that value are printed. Returns the values printed.
// Keys wait on a list of their own rather than on the call stack, so that a deep tree needs
// no more than its widest level and the path of the key being printed.
std::size_t PrintKey(CHive& hive, RegRoot root, const std::string& path, const Arguments& args)
{
    std::size_t printed = 0;
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        // The path is moved out before pop_back destroys its element, and before further paths are
        // pushed.
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const auto key = hive.OpenKey(current);
        std::vector<std::pair<std::string, HiveValue>> values;
        std::vector<std::string> subKeys;
        // A key that cannot be opened or read is passed over and the rest still printed, unlike in
        // CollectKeys, where it ends the export.
        if (!key || !key->EnumValues(values) || !key->EnumSubKeys(subKeys))
            continue;
        std::size_t printedHere = 0;
        // Lines are gathered before the heading is printed, since with a value name the heading
        // depends on whether any of them matched.
        std::string lines;
        for (const auto& [name, value] : values) {
            if (args.valueName && Lower(name) != Lower(*args.valueName))
                continue;
            lines += QueryLine(name, value) + "\n";
            ++printedHere;
        }
        if (!args.valueName || printedHere > 0)
            std::printf("%s\n%s", FullKeyName(root, current).c_str(), lines.c_str());
        printed += printedHere;
        // Subkeys of a root have no parent path, so no backslash is put before their names.
        const auto subPath = [&](const std::string& subKey) { return current.empty() ? subKey : current + "\\" + subKey; };
        if (args.recurse) {
            // The list is taken from its end, so subkeys go in backwards: for B and C, C is pushed
            // first and B printed next, with all its subkeys before C.
            for (auto subKey = subKeys.rbegin(); subKey != subKeys.rend(); ++subKey)
                pending.push_back(subPath(*subKey));
        } else if (!args.valueName) {
            for (const std::string& subKey : subKeys)
                std::printf("%s\n", FullKeyName(root, subPath(subKey)).c_str());
        }
    }
    return printed;
}

int Query(const Arguments& args, RegRoot root, const std::string& path)
{
    const auto hive = MakeHive(root);
    if (!hive->OpenKey(path))
        return Fail("the key " + args.positional[0] + " was not found");
    // Printing no values is a failure only when one was asked for by name; a key without values is
    // a valid answer.
    if (PrintKey(*hive, root, path, args) == 0 && args.valueName)
        return Fail("the value " + ValueLabel(*args.valueName) + " was not found in " + args.positional[0]);
    return 0;
}

// Creates the key and, if a value is named, sets it. Arguments are checked before the hive is
// opened, and the question is asked before the write begins, so no write is open while the user
// thinks.
int Add(const Arguments& args, RegRoot root, const std::string& path)
{
    if (!args.valueName && (args.type || args.data))
        return Fail("/t and /d need /v NAME or /ve");
    std::uint32_t type = kRegSz;
    if (args.type && !ParseTypeName(*args.type, type))
        return Fail("unknown type " + *args.type + " (REG_SZ, REG_DWORD or REG_BINARY)");
    std::vector<std::uint8_t> data;
    // Without /d a REG_DWORD becomes 0, a REG_SZ empty text with just its NUL, and a REG_BINARY no
    // bytes at all. The data is parsed even when no value is named; it is then the default REG_SZ
    // and goes unused.
    if (args.data ? !ParseData(type, *args.data, data) : !ParseData(type, type == kRegDword ? "0" : "", data))
        return Fail("bad " + TypeName(type) + " data " + args.data.value_or(""));

    const auto hive = MakeHive(root);
    if (args.valueName && !args.force) {
        HiveValue existing;
        const auto key = hive->OpenKey(path);
        // A key or value that does not exist yet needs no question. /f skips the lookup as well.
        if (key && key->QueryValue(*args.valueName, existing) && !Confirm("Value " + ValueLabel(*args.valueName) + " exists, overwrite"))
            return Fail("cancelled; nothing was changed");
    }
    const bool written = Transaction(*hive, [&] {
        const auto key = hive->CreateKey(path);
        // Without a value name, creating the key is the whole change.
        return key && (!args.valueName || key->SetValue(*args.valueName, type, data));
    });
    if (!written)
        return Fail("cannot write " + args.positional[0] + " (locked, read-only or not permitted)");
    return Done();
}

// Removes one value, all values of a key, or the key with everything below it, depending on /v or
// /ve, /va, or none of them. What is to go is looked up first, so a missing key or value is
// reported before any question.
int Delete(const Arguments& args, RegRoot root, const std::string& path)
{
    if (path.empty())
        return Fail("a root key cannot be deleted");
    const auto hive = MakeHive(root);
    {
        // This handle is used only for the checks; the block closes it before the question and
        // before the key may be deleted.
        const auto key = hive->OpenKey(path);
        HiveValue existing;
        if (!key)
            return Fail("the key " + args.positional[0] + " was not found");
        if (args.valueName && !key->QueryValue(*args.valueName, existing))
            return Fail("the value " + ValueLabel(*args.valueName) + " was not found in " + args.positional[0]);
    }
    const std::string question = args.valueName   ? "Delete the registry value " + ValueLabel(*args.valueName)
                                 : args.allValues ? "Delete all values under the registry key " + args.positional[0]
                                                  : "Permanently delete the registry key " + args.positional[0];
    if (!args.force && !Confirm(question))
        return Fail("cancelled; nothing was changed");
    const bool deleted = Transaction(*hive, [&] {
        if (!args.valueName && !args.allValues)
            return hive->DeleteTree(path);
        // Opened again inside the write, since the key may have gone while the question waited for
        // its answer.
        const auto key = hive->OpenKey(path);
        if (!key)
            return false;
        if (args.valueName)
            return key->DeleteValue(*args.valueName);
        // All names are listed before the first deletion, so that deleting does not disturb the
        // listing. One failure gives up the whole transaction, including the values already
        // deleted.
        std::vector<std::pair<std::string, HiveValue>> values;
        if (!key->EnumValues(values))
            return false;
        for (const auto& [name, value] : values)
            if (!key->DeleteValue(name))
                return false;
        return true;
    });
    if (!deleted)
        return Fail("cannot change " + args.positional[0] + " (locked, read-only or not permitted)");
    return Done();
}

// Every key of the tree in the order a .reg file lists them, each key before its subkeys;
// iterative for the same reason as PrintKey.
bool CollectKeys(CHive& hive, RegRoot root, const std::string& path, std::vector<RegFileKey>& keys)
{
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        std::string current = std::move(pending.back());
        pending.pop_back();
        const auto key = hive.OpenKey(current);
        std::vector<std::pair<std::string, HiveValue>> values;
        std::vector<std::string> subKeys;
        // One unreadable key fails the whole collection, because an export with gaps would look
        // complete.
        if (!key || !key->EnumValues(values) || !key->EnumSubKeys(subKeys))
            return false;
        // Pushed backwards, as in PrintKey, and before current is moved into its entry below.
        for (auto subKey = subKeys.rbegin(); subKey != subKeys.rend(); ++subKey)
            pending.push_back(current.empty() ? *subKey : current + "\\" + *subKey);
        RegFileKey& entry = keys.emplace_back();
        entry.root = root;
        entry.path = std::move(current);
        for (auto& [name, value] : values)
            entry.values.push_back({name, false, std::move(value)});
    }
    return true;
}

// Writes beside the target and renames, so that a failed export leaves any old file whole.
bool WriteFileAtomically(const std::string& file, const std::string& text, std::string& error)
{
    std::string temporary = file + ".XXXXXX";
    // mkstemp replaces the X characters in place, so temporary then holds the real name, which
    // rename and unlink need. Keeping it in the target's folder means the rename stays within one
    // file system.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (std::size_t written = 0; ok && written < text.size();) {
        // write may take only part of the text, so the loop goes on from the bytes already
        // written. A result of zero or less ends it as a failure.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The data is flushed to the disk before the rename, so that the final name is not given to
    // contents still on their way.
    ok = ok && fsync(fd) == 0;
    // errno is read before close, which may overwrite it.
    if (!ok)
        error = std::strerror(errno);
    close(fd);
    if (ok && std::rename(temporary.c_str(), file.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // Covers failures both before and at the rename; after a successful rename the temporary name
    // no longer exists.
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

// The tree is read completely before the question about an existing file, so an unreadable key
// neither asks nor touches the file.
int Export(const Arguments& args, RegRoot root, const std::string& path)
{
    const std::string& file = args.positional[1];
    const auto hive = MakeHive(root);
    std::vector<RegFileKey> keys;
    if (!hive->OpenKey(path))
        return Fail("the key " + args.positional[0] + " was not found");
    if (!CollectKeys(*hive, root, path, keys))
        return Fail("cannot read " + args.positional[0]);
    if (!args.overwriteFile && access(file.c_str(), F_OK) == 0 && !Confirm("File " + file + " already exists. Overwrite"))
        return Fail("cancelled; nothing was changed");
    std::string error;
    if (!WriteFileAtomically(file, FormatRegFile(keys), error))
        return Fail("cannot write " + file + ": " + error);
    return Done();
}

// Parses the whole file first; then every hive it names takes all of it in one write, or none.
int Import(const Arguments& args)
{
    const std::string& file = args.positional[0];
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Fail("cannot read " + file + ": " + std::strerror(errno));
    // The braces matter: with parentheses this line would declare a function instead of reading
    // the file.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<RegFileKey> keys;
    std::string error;
    if (!ParseRegFile(text, keys, error))
        return Fail(file + ": " + error);

    // One hive for each root the file names, however many sections use it, so that all its changes
    // belong to the same write. A file with only the header opens none and succeeds.
    std::map<RegRoot, std::unique_ptr<CHive>> hives;
    for (const RegFileKey& key : keys)
        if (!hives.contains(key.root))
            hives[key.root] = MakeHive(key.root);
    // Also called when a BeginWrite fails, so it reaches hives whose write has not started;
    // RollbackWrite has to cope with that.
    const auto rollback = [&] {
        for (auto& [root, hive] : hives)
            hive->RollbackWrite();
    };
    for (auto& [root, hive] : hives) {
        if (!hive->BeginWrite()) {
            rollback();
            return Fail("cannot write " + FullKeyName(root, "") + " (locked, read-only or not permitted)");
        }
    }
    // Sections are applied in file order, so [-HKCU\A] followed by [HKCU\A] empties the key and
    // then fills it afresh.
    for (const RegFileKey& entry : keys) {
        CHive& hive = *hives.at(entry.root);
        bool ok = true;
        if (entry.remove) {
            // Removing a key that is not there counts as done, so the same file can be imported
            // twice. Values marked for removal follow the same rule below.
            ok = !hive.OpenKey(entry.path) || hive.DeleteTree(entry.path);
        } else {
            const auto key = hive.CreateKey(entry.path);
            ok = key != nullptr;
            for (const RegFileValue& value : entry.values) {
                HiveValue existing;
                // Stops after the first failure, and also keeps a null key from being used when
                // CreateKey failed.
                if (!ok)
                    break;
                ok = value.remove ? !key->QueryValue(value.name, existing) || key->DeleteValue(value.name)
                                  : key->SetValue(value.name, value.value.type, value.value.data);
            }
        }
        if (!ok) {
            rollback();
            return Fail("cannot write " + FullKeyName(entry.root, entry.path) + "; nothing was changed");
        }
    }
    // Commits start only after every entry has been applied in every hive, so an entry that fails
    // is met while all writes can still be rolled back.
    for (auto& [root, hive] : hives) {
        if (!hive->CommitWrite()) {
            rollback();
            return Fail("cannot write " + FullKeyName(root, ""));
        }
    }
    return Done();
}

// The program's own values, under a line naming their key as query prints it, with the columns
// lined up across all keys.
int ListValues()
{
    const std::vector<ValueDescription> values = DescribeProgramValues();
    const ValueDescription titles{"NAME", "", "TYPE", "DEFAULT", "OWNER"};
    // Starting from the titles keeps a column at least as wide as its heading. The owner comes
    // last on the line and needs no width.
    std::size_t widths[3] = {titles.name.size(), titles.type.size(), titles.fallback.size()};
    for (const ValueDescription& value : values) {
        widths[0] = std::max(widths[0], value.name.size());
        widths[1] = std::max(widths[1], value.type.size());
        widths[2] = std::max(widths[2], value.fallback.size());
    }
    const auto print = [&](const ValueDescription& row) {
        // The * in the format takes its width from an int argument, hence the casts; the minus
        // sign aligns to the left.
        std::printf("    %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), row.name.c_str(),
                    static_cast<int>(widths[1]), row.type.c_str(), static_cast<int>(widths[2]),
                    row.fallback.c_str(), row.owner.c_str());
    };
    print(titles);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Compares with the previous entry only, so a key gets one heading as long as its values
        // stand together in the list.
        if (i == 0 || values[i].key != values[i - 1].key)
            std::printf("%s\n", values[i].key.c_str());
        print(values[i]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Help and --values are handled before ParseArguments, which would refuse them as unknown
    // commands. They count only when given alone.
    if (argc == 2 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--values") == 0)
        return ListValues();
    Arguments args;
    std::string error;
    if (!ParseArguments(argc, argv, args, error))
        return Fail(error + " (folionex-reg /? shows the usage)");
    // Must come before the key name is parsed, since the positional argument of import is a file.
    if (args.command == "import")
        return Import(args);

    RegRoot root = RegRoot::CurrentUser;
    std::string path;
    if (!ParseKeyName(args.positional[0], root, path)) {
        // ParseKeyName leaves the refused path behind, which lets the message say what is wrong
        // with it. After an unknown root the path is still empty.
        const std::string problem = KeyPathProblem(path);
        return Fail("bad key name " + args.positional[0] + (problem.empty() ? "" : ": " + problem));
    }
    if (args.command == "query")
        return Query(args, root, path);
    if (args.command == "add")
        return Add(args, root, path);
    if (args.command == "delete")
        return Delete(args, root, path);
    // ParseArguments lets through only the commands in kCommands, so export is the one left here.
    return Export(args, root, path);
}
