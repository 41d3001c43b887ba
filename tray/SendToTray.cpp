#include "tray/SendToTray.h"

#include <cstdint>
#include <limits>

#include "registry/ProgramValues.h"
#include "tray/SystemTray.h"

CGreetingRun& ThisRun()
{
    static CGreetingRun run;
    return run;
}

bool SendToTray(QWidget* window)
{
    if (!CSystemTray::HideWindowToTray(window, kProgramKey, false, true))
        return false;
    CGreetingRun& run = ThisRun();
    if (run.m_bBalloonCounted)
        return true;
    run.m_bBalloonCounted = true;

    std::int32_t count = 0;
    ReadValue(CCurrentUserRegistryObject(), kBalloonCount, count);
    if (count < 1)
        theTray.ShowGreetingBalloon();
    // A count at the top of the range stays there rather than wrapping round to a greeting.
    if (count < std::numeric_limits<std::int32_t>::max())
        ++count;
    WriteValue(CCurrentUserRegistryObject(), kBalloonCount, count);
    return true;
}
