#pragma once
// What the benchmarks that open books share: the event loop run for a while or until a
// condition holds, the memory of this process and its children, and medians of child runs.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace BenchSupport {

constexpr int kTimeoutMs = 60000;

// Proportional set size of this process and all its descendants, in kB.
qint64 TreeMemoryKb();
// The sum of the given smaps_rollup fields ("Pss", "Private_Dirty", ...) over the process
// rootPid and all its descendants, in kB.
qint64 TreeMemoryKb(qint64 rootPid, const QList<QByteArray>& fields);
// Writes content to path; the program ends when it cannot.
void WriteFile(const QString& path, const QByteArray& content);
// Runs the event loop for a while.
void Pump(int ms);
// Runs the event loop until the condition holds; false after kTimeoutMs.
bool WaitFor(const std::function<bool()>& condition);

// One measurement: the time in ms and the memory in kB.
struct Measure {
    double ms = 0;
    qint64 memoryKb = 0;
};
// A child's last line, "<ms> <kB>": the time it measured and the memory of its processes once
// they have settled. Gives 0, the child's exit code.
int PrintMeasure(double ms);
// Runs this program again with "--child" and the arguments; the child prints "<ms> <kB>" last.
Measure RunInChild(const QStringList& arguments);
double Median(std::vector<double> values);

// The median time and memory of one kind of run.
struct Medians {
    double ms = 0;
    double memoryMb = 0;
};
// Runs each kind in a fresh child (RunInChild with the kind and the arguments) for the given
// number of rounds, the kinds taking turns and their order reversed every other round (ours,
// baseline, baseline, ours, ...), so that a noisy moment of the machine falls on every side
// and none always follows another. Gives each kind's medians.
QHash<QString, Medians> RunAlternated(const QStringList& kinds, const QStringList& arguments, int rounds);

} // namespace BenchSupport
