// Start-up and idle footprint of the real program against a bare Qt dialog (bare_dialog, a
// dialog holding a list): the time from starting the program to its window shown on the X
// display, and the private dirty memory of the program and all its processes a few seconds
// later, with the window at rest. Private_Dirty is what only this program has written (its
// heap, the libraries' relocated data), whatever else runs on the machine; clean pages shared
// with another program would move with what that one maps. Both sides run on the same X
// desktop and are watched the same way from outside: shown is the first Expose of a top-level
// window of the process at least kMinWindowSide pixels wide and high (which leaves out its
// tray icon). The runs of the two sides take turns; each is watched from a fresh child process.
//
// Needs an X display with a window manager and a tray; without one it runs itself again
// under tests/e2e/with-desktop.sh.

#include "BenchReport.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace BenchSupport;

namespace {

constexpr int kRounds = 7;
// How long the program rests with its window shown before its memory is counted.
constexpr int kIdleMs = 3000;
constexpr int kMinWindowSide = 100;

// Watches the X display for the windows that any client creates at the top level.
class CWindowWatch {
public:
    CWindowWatch()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!IsOpen())
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
            &std::free);
        if (atom)
            m_pidAtom = atom->atom;
        xcb_flush(m_connection);
    }
    ~CWindowWatch() { xcb_disconnect(m_connection); }
    CWindowWatch(const CWindowWatch&) = delete;
    CWindowWatch& operator=(const CWindowWatch&) = delete;

    bool IsOpen() const { return xcb_connection_has_error(m_connection) == 0; }

    // Waits until a window of the process pid is shown; false after kTimeoutMs.
    bool WaitForShownWindow(qint64 pid)
    {
        QElapsedTimer clock;
        clock.start();
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (clock.elapsed() < kTimeoutMs && IsOpen()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool shown = IsShownBy(event, pid);
                std::free(event);
                if (shown)
                    return true;
            }
            poll(&fd, 1, 100);
        }
        return false;
    }

private:
    template <typename Reply>
    using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

    bool IsShownBy(const xcb_generic_event_t* event, qint64 pid)
    {
        switch (event->response_type & ~0x80) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent != m_root)
                return false;
            const uint32_t mask = XCB_EVENT_MASK_EXPOSURE;
            xcb_change_window_attributes(m_connection, created->window, XCB_CW_EVENT_MASK, &mask);
            // It may have been shown before this watch asked for its Expose events.
            return IsViewable(created->window) && IsWindowOf(created->window, pid);
        }
        case XCB_EXPOSE:
            return IsWindowOf(reinterpret_cast<const xcb_expose_event_t*>(event)->window, pid);
        default:
            return false;
        }
    }

    bool IsViewable(xcb_window_t window)
    {
        Owned<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool IsWindowOf(xcb_window_t window, qint64 pid)
    {
        Owned<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        if (!geometry || geometry->width < kMinWindowSide || geometry->height < kMinWindowSide)
            return false;
        Owned<xcb_get_property_reply_t> property(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                                   nullptr),
            &std::free);
        return property && xcb_get_property_value_length(property.get()) == 4
               && *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) == pid;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE; // no window has this property
};

// One start of "folionex" or "bare" watched from this process, the settings in `config`.
// Prints "<ms to the window shown> <kB private at rest>".
int RunChild(const QString& kind, const QString& config, const QString& runtime)
{
    CWindowWatch watch;
    if (!watch.IsOpen())
        return 1;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.setProgram(kind == QLatin1String("folionex") ? QStringLiteral(FOLIONEX_PROGRAM) : QStringLiteral(BARE_DIALOG));

    QElapsedTimer clock;
    clock.start();
    program.start();
    if (!program.waitForStarted() || !watch.WaitForShownWindow(program.processId()))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;

    Pump(kIdleMs);
    const qint64 kb = TreeMemoryKb(program.processId(), {QByteArrayLiteral("Private_Dirty")});
    program.terminate();
    if (!program.waitForFinished())
        program.kill();
    std::printf("%.1f %lld\n", ms, static_cast<long long>(kb));
    return 0;
}

bool HasDisplay()
{
    return CWindowWatch().IsOpen();
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay() && qEnvironmentVariableIsEmpty("FX_BENCH_ON_DESKTOP")) {
        qputenv("FX_BENCH_ON_DESKTOP", "1");
        std::vector<char*> command{const_cast<char*>(DESKTOP_SCRIPT)};
        command.insert(command.end(), argv, argv + argc);
        command.push_back(nullptr);
        execv(DESKTOP_SCRIPT, command.data());
        std::perror(DESKTOP_SCRIPT);
        return 1;
    }

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--child"))
        return RunChild(args[2], args[3], args[4]);

    // One settings store for every run of the program, made by a first run that is not
    // counted (as a user's program finds its store), and one runtime folder for the lock.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A program file just built is still dirty in the page cache until the kernel writes it
    // back, and its mapped pages would count as the program's own private dirty memory.
    sync();
    const QStringList kinds{QStringLiteral("bare"), QStringLiteral("folionex")};
    for (const QString& kind : kinds)
        RunInChild({kind, config, runtime});
    const QHash<QString, Medians> runs = RunAlternated(kinds, {config, runtime}, kRounds);
    const Medians bare = runs[QStringLiteral("bare")];
    const Medians own = runs[QStringLiteral("folionex")];
    BenchReport::Report({"start-up to the visible library window", own.ms, "bare Qt dialog", bare.ms, "ms", 1.3});
    BenchReport::Report({"private dirty memory at rest, library window", own.memoryMb, "bare Qt dialog", bare.memoryMb,
                         "MB", 2.0});
    return 0;
}
