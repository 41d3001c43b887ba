/*
 * Measures time and memory by running the benchmark's own executable again as child processes.
 * RunAlternated starts one child per kind and round through RunInChild, which parses the line
 * format that PrintMeasure writes: milliseconds, then the kilobytes of the process tree. The
 * medians are taken per kind once all rounds are done. A failed file write or child run ends the
 * process through qFatal, so no partial result is returned.
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace BenchSupport {

// Proportional set size of this process and all its descendants, in kB.
qint64 TreeMemoryKb()
{
    return TreeMemoryKb(QCoreApplication::applicationPid(), {QByteArrayLiteral("Pss")});
}

qint64 TreeMemoryKb(qint64 rootPid, const QList<QByteArray>& fields)
{
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...: the name may hold spaces, so read after the last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // For "42 (my app) S 7 ..." the split gives "S" and then "7", so index 1 is the parent.
        if (fields.size() > 1)
            parentOf.insert(pid, fields[1].toLongLong());
    }
    const auto inTree = [&](qint64 pid) {
        // Climbs from parent to parent. An unlisted pid yields 0 and ends the climb; the depth
        // limit stops a cycle, which can arise because processes come and go while the list is
        // read.
        for (int depth = 0; pid > 1 && depth < 64; ++depth) {
            if (pid == rootPid)
                return true;
            pid = parentOf.value(pid);
        }
        return false;
    };
    qint64 total = 0;
    for (auto it = parentOf.begin(); it != parentOf.end(); ++it) {
        if (!inTree(it.key()))
            continue;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            // The whole key must match: "Pss: 1234 kB" adds 1234 for Pss, while Pss_Anon is a
            // different key.
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && fields.contains(line.left(colon)))
                total += line.mid(colon + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

// Runs the event loop for a while.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

int PrintMeasure(double ms)
{
    Pump(1000); // let the processes settle before counting their memory
    std::printf("%.1f %lld\n", ms, static_cast<long long>(TreeMemoryKb()));
    return 0;
}

void Pump(int ms)
{
    // A nested event loop lets this thread's timers and other events run while the caller waits.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > kTimeoutMs)
            return false;
        Pump(1);
    }
    return true;
}

Measure RunInChild(const QStringList& arguments)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    if (!child.waitForFinished(3 * kTimeoutMs) || child.exitCode() != 0)
        qFatal("the %s run failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
               child.readAllStandardError().constData());
    // Only the last line counts, so whatever the child printed earlier is ignored; a missing
    // figure reads as 0.
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toLongLong()};
}

// Needs at least one value. An even count takes the upper of the two middle values: 1, 2, 3, 4
// gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Needs at least one round, since Median cannot take an empty list.
QHash<QString, Medians> RunAlternated(const QStringList& kinds, const QStringList& arguments, int rounds)
{
    QHash<QString, std::vector<double>> ms, kb;
    for (int round = 0; round < rounds; ++round) {
        QStringList order = kinds;
        // Odd rounds run backwards, A B and then B A, so that drift during the run does not favour
        // the same kind each time.
        if (round % 2)
            std::reverse(order.begin(), order.end());
        for (const QString& kind : order) {
            const Measure measure = RunInChild(QStringList{kind} + arguments);
            ms[kind].push_back(measure.ms);
            kb[kind].push_back(static_cast<double>(measure.memoryKb));
        }
    }
    QHash<QString, Medians> medians;
    for (const QString& kind : kinds)
        medians.insert(kind, {Median(ms[kind]), Median(kb[kind]) / 1024});
    return medians;
}

} // namespace BenchSupport
