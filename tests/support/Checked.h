#pragma once
// QVERIFY and QCOMPARE inside a helper function return from the helper only, and the test
// would go on after a failed check. A helper that checks is called through FX_CHECKED, which
// ends the calling test (or lambda) as well when one of the helper's checks failed.

#include <QTest>

// Variadic, so that a call with a lambda whose body holds commas passes as one argument.
#define FX_CHECKED(...)                 \
    do {                                \
        __VA_ARGS__;                    \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (false)
