/*
 * Exercises the library options together with the two places they leave traces: the stored values
 * under the program key and the logon entry file. A test usually prepares values with Store,
 * builds CLibraryOptions, which loads them, and then compares its getters with Stored and the
 * entry file. The moment of reading matters, because toggles store at once while the destructor
 * writes all four options again.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "library/core/LibraryOptions.h"
#include "platform/core/LogonEntry.h"
#include "registry/Registry.h"
#include "tests/support/ScopedConfigHome.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFolder[] = "/opt/Folionex/";
// The line break at the end makes a match cover the line to its end, so nothing may follow Start.
constexpr char kExecLine[] = "Exec=\"/opt/Folionex/Folionex\" Start\n";

// The stored number, or nothing when the value is missing.
std::optional<std::int32_t> Stored(const char* name)
{
    // Reads twice with different defaults. A missing value gives 11111 and 22222, which differ; a
    // stored one gives the same number twice, even if it is 11111 itself.
    std::int32_t first = 0;
    std::int32_t second = 0;
    RegistryReadDword(RegRoot::CurrentUser, kProgramKey, name, first, 11111);
    RegistryReadDword(RegRoot::CurrentUser, kProgramKey, name, second, 22222);
    return first == second ? std::optional(first) : std::nullopt;
}

void Store(const char* name, std::int32_t value)
{
    // ASSERT_TRUE returns from this helper only; the calling test records the failure but goes on.
    ASSERT_TRUE(RegistryWriteDword(CCurrentUserRegistryObject(), kProgramKey, name, value));
}

std::string LogonEntryText()
{
    // A missing file reads as empty text, so a search for the Exec line then fails instead of
    // throwing.
    std::ifstream in(LogonEntryPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LibraryOptionsTest : public ::testing::Test {
protected:
    // Built before the test body and destroyed after it, so options that write back on destruction
    // still do so inside the scoped home.
    ScopedConfigHome m_home;
};

TEST_F(LibraryOptionsTest, FirstRunTurnsAutoStartOnAtOnceAndCreatesTheLogonEntry)
{
    CLibraryOptions options(kFolder);
    EXPECT_TRUE(options.FirstRun());
    EXPECT_TRUE(options.AutoStart());
    EXPECT_FALSE(options.AutoRead());
    EXPECT_FALSE(options.SysTray());
    EXPECT_FALSE(options.WindowOnTop());
    EXPECT_EQ(Stored("AutoStart"), 1) << "stored before the window ever closes";
    EXPECT_NE(LogonEntryText().find(kExecLine), std::string::npos) << LogonEntryText();
    EXPECT_FALSE(RunsBackgroundCheck(options.FirstRun()));
}

TEST_F(LibraryOptionsTest, SecondRunIsNoFirstRunAndLeavesTheEntryAlone)
{
    {
        // The inner scope ends the first object, and with it its write-back, before the second one
        // loads.
        CLibraryOptions first(kFolder);
    }
    // Auto start stays stored as 1 while the entry is gone. The second object must report the
    // option as on and still not bring the file back.
    ASSERT_TRUE(RemoveLogonEntry());

    CLibraryOptions options(kFolder);
    EXPECT_FALSE(options.FirstRun());
    EXPECT_TRUE(options.AutoStart());
    EXPECT_FALSE(fs::exists(LogonEntryPath()));
    EXPECT_TRUE(RunsBackgroundCheck(options.FirstRun()));
}

TEST_F(LibraryOptionsTest, LaterRunsReadTheStoredValues)
{
    // 0 is the opposite of what a first run sets, so a default cannot pass for the stored value.
    Store("AutoStart", 0);
    Store("AutoRead", 1);
    Store("SysTray", 1);
    Store("WindowOnTop", 0);

    CLibraryOptions options(kFolder);
    EXPECT_FALSE(options.FirstRun());
    EXPECT_FALSE(options.AutoStart());
    EXPECT_TRUE(options.AutoRead());
    EXPECT_TRUE(options.SysTray());
    EXPECT_FALSE(options.WindowOnTop());
    EXPECT_FALSE(fs::exists(LogonEntryPath()));
}

TEST_F(LibraryOptionsTest, ProgramKeyWithoutTheOptionsIsNoFirstRun)
{
    // Any value creates the program key, and the key alone decides about the first run. Auto start
    // then reads as off, unlike on a real first run.
    Store("BookNdx", 2);

    CLibraryOptions options(kFolder);
    EXPECT_FALSE(options.FirstRun());
    EXPECT_FALSE(options.AutoStart());
    EXPECT_FALSE(fs::exists(LogonEntryPath()));
}

struct ToggleCase {
    int command;
    const char* valueName;
    // A pointer to the getter lets one test body serve each of the options.
    bool (CLibraryOptions::*get)() const;
};

void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.valueName; }

class LibraryOptionsToggle : public ::testing::TestWithParam<ToggleCase> {
protected:
    ScopedConfigHome m_home;
};

TEST_P(LibraryOptionsToggle, FlipsAndStoresAtOnce)
{
    const ToggleCase& c = GetParam();
    // Creates the key so that this is no first run; otherwise auto start would begin as on and the
    // first toggle would turn it off.
    Store("BookNdx", 0);
    CLibraryOptions options(kFolder);

    ASSERT_TRUE(options.OnCommand(c.command));
    EXPECT_TRUE((options.*c.get)());
    // Read while the object is alive, so the value comes from the toggle and not from the
    // destructor.
    EXPECT_EQ(Stored(c.valueName), 1);

    ASSERT_TRUE(options.OnCommand(c.command));
    EXPECT_FALSE((options.*c.get)());
    EXPECT_EQ(Stored(c.valueName), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, LibraryOptionsToggle, ::testing::Values(ToggleCase{kCmdToggleAutoRead, "AutoRead", &CLibraryOptions::AutoRead}, ToggleCase{kCmdToggleAutoStart, "AutoStart", &CLibraryOptions::AutoStart}, ToggleCase{kCmdToggleSysTray, "SysTray", &CLibraryOptions::SysTray}, ToggleCase{kCmdToggleOnTop, "WindowOnTop", &CLibraryOptions::WindowOnTop}),
                         [](const auto& info) { return std::string(info.param.valueName); });

TEST_F(LibraryOptionsTest, OtherCommandsChangeNothing)
{
    Store("BookNdx", 0);
    CLibraryOptions options(kFolder);
    for (const int command : {1011, 32777, 1020, 0})
        EXPECT_FALSE(options.OnCommand(command)) << command;
    // Has to be checked before options is destroyed, since that would write all four values.
    for (const char* name : {"AutoStart", "AutoRead", "SysTray", "WindowOnTop"})
        EXPECT_EQ(Stored(name), std::nullopt) << name << " is still missing";
}

TEST_F(LibraryOptionsTest, AutoStartToggleRemovesAndRecreatesTheLogonEntry)
{
    // A first run, so the option is on and the entry exists; the first toggle therefore removes
    // it.
    CLibraryOptions options(kFolder);
    ASSERT_TRUE(fs::exists(LogonEntryPath()));

    options.OnToggleAutoStart();
    EXPECT_FALSE(fs::exists(LogonEntryPath()));

    options.OnToggleAutoStart();
    EXPECT_NE(LogonEntryText().find(kExecLine), std::string::npos) << LogonEntryText();
}

TEST_F(LibraryOptionsTest, DestructionWritesAllFourBack)
{
    // Also creates the key, which keeps this from being a first run. The 7 shows that the number
    // itself is kept and not reduced to 0 or 1.
    Store("AutoRead", 7);
    {
        CLibraryOptions options(kFolder);
        options.OnToggleOnTop();
        // Changed behind the object's back; its own values win when it goes.
        for (const char* name : {"AutoStart", "AutoRead", "SysTray", "WindowOnTop"})
            Store(name, 5);
    }
    EXPECT_EQ(Stored("AutoStart"), 0);
    EXPECT_EQ(Stored("AutoRead"), 7) << "a value that is only kept is written back as it was";
    EXPECT_EQ(Stored("SysTray"), 0);
    EXPECT_EQ(Stored("WindowOnTop"), 1);
}

TEST(StartUp, GoesStraightToTrayOnlyForALogonStartWithTheOptionAfterTheFirstRun)
{
    EXPECT_TRUE(GoesStraightToTray(true, false, true));
    for (const bool sysTray : {false, true})
        for (const bool firstRun : {false, true})
            for (const bool startedAtLogon : {false, true}) {
                // Skips the one combination of eight that was expected to be true above.
                if (!(sysTray && !firstRun && startedAtLogon)) {
                    EXPECT_FALSE(GoesStraightToTray(sysTray, firstRun, startedAtLogon))
                        << "sysTray " << sysTray << ", firstRun " << firstRun << ", startedAtLogon " << startedAtLogon;
                }
            }
}

} // namespace
