#pragma once
// Waiting in widget tests for what the event loop brings about (a page loaded, a window shown),
// for conditions QTRY_VERIFY cannot express, such as one checked inside a helper.

#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Long enough for the web engine to start and load a page on a busy machine.
constexpr int kEngineMs = 20000;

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
