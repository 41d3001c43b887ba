/*
 * Keeps four on/off options in members and mirrors them to the registry: loaded on construction,
 * stored on each toggle and stored again on destruction. AutoStart also drives the logon entry, so
 * its toggle has a second step. The two free functions at the end turn start-up flags into
 * decisions.
 */
#include "library/core/LibraryOptions.h"

#include <utility>

#include "platform/core/LogonEntry.h"

CLibraryOptions::CLibraryOptions(std::string programFolder)
    : m_strProgramFolder(std::move(programFolder))
{
    // A read fails only when the program key cannot be opened: nothing was ever stored.
    m_bFirstRun = !ReadValue(m_registry, kAutoStart, m_bAutoStart);
    ReadValue(m_registry, kAutoRead, m_bAutoRead);
    ReadValue(m_registry, kSysTray, m_bSysTray);
    ReadValue(m_registry, kWindowOnTop, m_bWindowOnTop);
    // A new user gets the program started at logon until they untick it.
    if (m_bFirstRun)
        OnToggleAutoStart();
}

CLibraryOptions::~CLibraryOptions()
{
    // Writes the members, not what the registry holds by now, so a value changed there meanwhile
    // is overwritten. The logon entry is left alone.
    WriteValue(m_registry, kAutoStart, m_bAutoStart);
    WriteValue(m_registry, kAutoRead, m_bAutoRead);
    WriteValue(m_registry, kSysTray, m_bSysTray);
    WriteValue(m_registry, kWindowOnTop, m_bWindowOnTop);
}

void CLibraryOptions::Toggle(std::int32_t& option, const ProgramValue<std::int32_t>& value)
{
    // Any non-zero value counts as on: a stored 5 becomes 0, and the next toggle gives 1.
    option = option ? 0 : 1;
    WriteValue(m_registry, value, option);
}

void CLibraryOptions::OnToggleAutoStart()
{
    Toggle(m_bAutoStart, kAutoStart);
    // Tests the state after the flip: on a first run 0 has just become 1, so the entry is created.
    if (m_bAutoStart)
        CreateLogonEntry(m_strProgramFolder);
    else
        RemoveLogonEntry();
}

void CLibraryOptions::OnToggleAutoRead() { Toggle(m_bAutoRead, kAutoRead); }
void CLibraryOptions::OnToggleSysTray() { Toggle(m_bSysTray, kSysTray); }
void CLibraryOptions::OnToggleOnTop() { Toggle(m_bWindowOnTop, kWindowOnTop); }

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
