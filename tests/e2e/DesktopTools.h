#pragma once
// What tests of the tray need from the private X desktop of with-desktop.sh: ask the
// window manager and the X server about windows, and stop or start the tray host.

#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace DesktopTools {

// How long a test waits for the desktop to catch up: generous, as CI machines are busy.
constexpr int kDesktopWaitMs = 30000;

inline QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window manager lists the window among its clients, as a task bar shows them.
inline bool IsListedByWindowManager(const QWidget& window)
{
    const QString id = QStringLiteral("0x%1").arg(window.winId(), 8, 16, QLatin1Char('0'));
    return Run(QStringLiteral("wmctrl"), {QStringLiteral("-l")}).contains(id);
}

// What the window manager and the X server say about the window, for failure messages.
inline QByteArray Describe(const QWidget& window)
{
    return (QStringLiteral("window 0x%1; wmctrl -l:\n").arg(window.winId(), 8, 16, QLatin1Char('0'))
            + Run(QStringLiteral("wmctrl"), {QStringLiteral("-l")})
            + Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())}))
        .toLocal8Bit();
}

// The X server draws the window: it is mapped.
inline bool IsMapped(const QWidget& window)
{
    const QString output = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    return output.contains(QLatin1String("Map State: IsViewable"));
}

// The icon at `icon` (screen coordinates) sits inside a window of the tray host.
inline bool IsDockedInTrayHost(const QRect& icon)
{
    // trayer's panel, not its small hidden leader window.
    const QString shell = Run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$"),
                               QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QStringLiteral("%@")});
    QMap<QString, int> values;
    for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        values[name] = line.section(QLatin1Char('='), 1).toInt();
        if (name == QLatin1String("HEIGHT")) {
            const QRect host(values[QStringLiteral("X")], values[QStringLiteral("Y")], values[QStringLiteral("WIDTH")],
                             values[QStringLiteral("HEIGHT")]);
            if (!icon.isEmpty() && host.contains(icon.center()))
                return true;
        }
    }
    return false;
}

// Stops the running tray host by closing its connection to this desktop's X server.
inline void KillTrayHost()
{
    Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^trayer$"),
                                    QStringLiteral("windowkill"), QStringLiteral("%1")});
}

// A new tray host, as with-desktop.sh starts it; it ends with the returned process.
inline std::unique_ptr<QProcess> StartTrayHost()
{
    auto trayer = std::make_unique<QProcess>();
    trayer->start(QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                   QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200"),
                   QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--expand"), QStringLiteral("false")});
    trayer->waitForStarted();
    return trayer;
}

} // namespace DesktopTools
