#pragma once
// Waiting in widget tests for what the event loop brings about (a page loaded, a window shown),
// for conditions QTRY_VERIFY cannot express, such as one checked inside a helper.

#include <QElapsedTimer>
#include <QTest>
#include <QtGlobal>

#include <functional>

// How many times longer than usual the tests' waits on real time may take: the whole number
// in FOLIONEX_TEST_TIME_SCALE (1 to 100), 1 when it is unset. Runs that slow the program down
// several times over (the sanitizers) set it, so that the waits keep their meaning there.
inline int TestTimeScale()
{
    static const int scale = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("FOLIONEX_TEST_TIME_SCALE", &ok);
        return ok ? qBound(1, value, 100) : 1;
    }();
    return scale;
}

// A wait of ms on a build of usual speed, on this one.
inline int Scaled(int ms)
{
    return ms * TestTimeScale();
}

// Long enough for the web engine to start and load a page on a busy machine.
inline const int kEngineMs = Scaled(20000);

// Runs the event loop until condition holds; false when it still does not after ms.
inline bool WaitFor(const std::function<bool()>& condition, int ms = kEngineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}
