#pragma once
// The library window's four user options, REG_DWORD values under the program key: read when the
// object is made, stored at once when toggled, and all written back when it goes.

#include <cstdint>
#include <string>

#include "platform/core/LogonEntry.h"
#include "registry/ProgramValues.h"

// Commands that toggle an option; the window routes them to OnCommand.
inline constexpr int kCmdToggleAutoRead = 1021;
inline constexpr int kCmdToggleAutoStart = 1022;
inline constexpr int kCmdToggleSysTray = 1023;
inline constexpr int kCmdToggleOnTop = 32776;

class CLibraryOptions {
public:
    // Reads the options. When the program key does not exist yet (the user's first run), turns
    // AutoStart on, which stores it and creates the logon entry for the program in programFolder.
    explicit CLibraryOptions(std::string programFolder = RunningProgramFolder());
    ~CLibraryOptions();
    CLibraryOptions(const CLibraryOptions&) = delete;
    CLibraryOptions& operator=(const CLibraryOptions&) = delete;

    bool AutoStart() const { return m_bAutoStart != 0; }
    bool AutoRead() const { return m_bAutoRead != 0; }
    bool SysTray() const { return m_bSysTray != 0; }
    bool WindowOnTop() const { return m_bWindowOnTop != 0; }
    bool FirstRun() const { return m_bFirstRun; }

    // Each flips its option and stores it at once. AutoStart also creates or removes the logon
    // entry; failures are ignored.
    void OnToggleAutoStart();
    void OnToggleAutoRead();
    void OnToggleSysTray();
    void OnToggleOnTop();

    // Runs the toggle of a kCmdToggle* command; false for any other command.
    bool OnCommand(int command);

private:
    void Toggle(std::int32_t& option, const ProgramValue<std::int32_t>& value);

    CCurrentUserRegistryObject m_registry;
    std::string m_strProgramFolder;
    // As stored: a value other than 0 or 1 is written back unchanged until toggled.
    std::int32_t m_bAutoStart = 0;
    std::int32_t m_bAutoRead = 0;
    std::int32_t m_bSysTray = 0;
    std::int32_t m_bWindowOnTop = 0;
    bool m_bFirstRun = false;
};

// At start-up: a start by the logon entry goes straight to the tray when the user asked for it,
// except on the first run.
bool GoesStraightToTray(bool sysTray, bool firstRun, bool startedAtLogon);

// The quiet update check at start-up runs from the second run on.
bool RunsBackgroundCheck(bool firstRun);
