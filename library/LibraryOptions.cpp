/*
 * Keeps four on/off options in step with the registry values under kProgramKey. Construction loads
 * them, each toggle flips one and stores it at once, and destruction stores all four again. The
 * logon option also creates or removes a logon entry. The free functions at the end make startup
 * decisions from flags passed in.
 */
#include "library/LibraryOptions.h"

#include <utility>

#include "platform/LogonEntry.h"

namespace {

constexpr char kAutoStart[] = "AutoStart";
constexpr char kAutoRead[] = "AutoRead";
constexpr char kSysTray[] = "SysTray";
constexpr char kWindowOnTop[] = "WindowOnTop";

} // namespace

// The first-run branch flips the option rather than setting it, so it relies on m_bAutoStart being
// 0 there: 0 becomes 1, is stored, and the logon entry is created.
CLibraryOptions::CLibraryOptions(std::string programFolder)
    : m_strProgramFolder(std::move(programFolder))
{
    // A read fails only when the program key cannot be opened: nothing was ever stored.
    m_bFirstRun = !RegistryReadDword(m_registry.RootKey(), kProgramKey, kAutoStart, m_bAutoStart, 0);
    RegistryReadDword(m_registry.RootKey(), kProgramKey, kAutoRead, m_bAutoRead, 0);
    RegistryReadDword(m_registry.RootKey(), kProgramKey, kSysTray, m_bSysTray, 0);
    RegistryReadDword(m_registry.RootKey(), kProgramKey, kWindowOnTop, m_bWindowOnTop, 0);
    // A new user gets the program started at logon until they untick it.
    if (m_bFirstRun)
        OnToggleAutoStart();
}

// Values changed in the registry by other means during this object's life are overwritten here.
CLibraryOptions::~CLibraryOptions()
{
    RegistryWriteDword(m_registry, kProgramKey, kAutoStart, m_bAutoStart);
    RegistryWriteDword(m_registry, kProgramKey, kAutoRead, m_bAutoRead);
    RegistryWriteDword(m_registry, kProgramKey, kSysTray, m_bSysTray);
    RegistryWriteDword(m_registry, kProgramKey, kWindowOnTop, m_bWindowOnTop);
}

// Any nonzero value counts as on: 5 becomes 0, and the next toggle gives 1.
void CLibraryOptions::Toggle(std::int32_t& option, const char* valueName)
{
    option = option ? 0 : 1;
    RegistryWriteDword(m_registry, kProgramKey, valueName, option);
}

void CLibraryOptions::OnToggleAutoStart()
{
    Toggle(m_bAutoStart, kAutoStart);
    // Toggle has already run, so this tests the new state.
    if (m_bAutoStart)
        CreateLogonEntry(m_strProgramFolder);
    else
        RemoveLogonEntry();
}

void CLibraryOptions::OnToggleAutoRead() { Toggle(m_bAutoRead, kAutoRead); }
void CLibraryOptions::OnToggleSysTray() { Toggle(m_bSysTray, kSysTray); }
void CLibraryOptions::OnToggleOnTop() { Toggle(m_bWindowOnTop, kWindowOnTop); }

// The result tells whether the command was one of these toggles, not whether storing it succeeded.
bool CLibraryOptions::OnCommand(int command)
{
    switch (command) {
    case kCmdToggleAutoRead: OnToggleAutoRead(); return true;
    case kCmdToggleAutoStart: OnToggleAutoStart(); return true;
    case kCmdToggleSysTray: OnToggleSysTray(); return true;
    case kCmdToggleOnTop: OnToggleOnTop(); return true;
    default: return false;
    }
}

bool GoesStraightToTray(bool sysTray, bool firstRun, bool startedAtLogon)
{
    return sysTray && !firstRun && startedAtLogon;
}

bool RunsBackgroundCheck(bool firstRun)
{
    return !firstRun;
}
