#include "app/FolionexApp.h"

#include "app/core/CommandLine.h"
#include "library/FolionexDlg.h"
#include "platform/core/InstanceLock.h"
#include "platform/core/ProcessList.h"
#include "platform/core/ProgramPath.h"
#include "platform/WakeChannel.h"
#include "reader/EngineSwitches.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The name of the single-instance guard; the lock file and the wake-up socket are named after it.
constexpr char kInstanceName[] = "strMutexFOLIONEX";

// How long a later copy keeps trying to reach a running copy that is still starting (it holds
// the lock but does not listen yet), and the pause between tries.
constexpr auto kWakeRetryTime = 5s;
constexpr auto kWakeRetryPause = 50ms;

// Takes the lock, or wakes the copy that holds it. True when this copy is to run: it holds the
// lock, or no lock can be had here (then it runs without the single-instance guard). If the
// running copy ends while this one waits for it, the lock comes free and this copy takes over.
bool TakeLockOrWakeHolder(CInstanceLock& lock, const QString& socketPath)
{
    const auto deadline = std::chrono::steady_clock::now() + kWakeRetryTime;
    for (;;) {
        if (lock.TryAcquire() != CInstanceLock::Result::HeldElsewhere)
            return true;
        if (CWakeChannel::Wake(socketPath) || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kWakeRetryPause);
    }
}

} // namespace

CFolionexApp::CFolionexApp(int& argc, char** argv)
    : m_nArgc(argc)
    , m_argv(argv)
{
}

int CFolionexApp::InitInstance()
{
#ifdef SIGXFSZ
    // A write past the user's file-size limit then fails as it does on a full disk, and the
    // settings store falls back to defaults, rather than the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::string commandLine = JoinCommandLine(m_nArgc, m_argv);
    // Before any window system is touched: the verb works without a display.
    if (IsKillVerb(commandLine)) {
        TerminateProcessesByName(std::string(kProgramFileName), 0);
        return 0;
    }

    CInstanceLock lock(InstanceFilePath(std::string(kInstanceName) + ".lock"));
    const QString socketPath = QString::fromStdString(InstanceFilePath(std::string(kInstanceName) + ".socket"));
    // A later copy needs no display either: it only wakes the running one and ends.
    if (!TakeLockOrWakeHolder(lock, socketPath))
        return 0;

    CEngineSwitches engineSwitches(m_nArgc, m_argv);
    QApplication application(engineSwitches.Argc(), engineSwitches.Argv());
    // The window class (X11) and app id (Wayland) by which the desktop matches the windows to
    // the launcher's StartupWMClass and file name, whatever the executable is called.
    QApplication::setApplicationName(QStringLiteral("Folionex"));
    QApplication::setDesktopFileName(QStringLiteral("folionex"));
    CFolionexDlg library;
    library.m_bStartedAtLogon = IsStartVerb(commandLine);
    CWakeChannel wakeChannel;
    QObject::connect(&wakeChannel, &CWakeChannel::WakeUp, &library, &CFolionexDlg::OnWakeUp);
    if (lock.IsHeld())
        wakeChannel.Listen(socketPath);
    library.exec();
    return 0;
}
