// The opening sequence on its own, against real timers: which of the view's events ask for the
// book, show it or end it, in the orders the engine gives them.
#include <QtTest>

#include "reader/BookOpening.h"

namespace {

// The two times lie far apart so that waiting for the first, up to about 60 ms after the start,
// cannot run into the second at 400 ms.
constexpr int kOpenBookMs = 40;
constexpr int kWatchdogMs = 400;

} // namespace

class BookOpeningTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void events_giveTheirSignals_data();
    void events_giveTheirSignals();
    void fail_isSaidOnceAndEndsTheWaits();
};

void BookOpeningTest::init()
{
    // These are static members shared by all openings, so they are set before a test creates its
    // own.
    CBookOpening::s_nOpenBookMs = kOpenBookMs;
    CBookOpening::s_nLoadWatchdogMs = kWatchdogMs;
}

void BookOpeningTest::events_giveTheirSignals_data()
{
    // Events: c the view completes a document, e it cannot show one, t the book's time comes,
    // w the watchdog's time comes. Signals: D the book is due, S it shows, F it failed.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("signals");
    QTest::addColumn<int>("phase");
    using Phase = CBookOpening::Phase;
    // Traced: the first c finishes the loading page, t then makes the book due and gives D, and
    // the second c is the book itself and gives S.
    QTest::newRow("loading page, then the time, then the book") << "ctc"
                                                                << "DS" << int(Phase::Shown);
    // Here t finds the loading page unfinished and gives no signal; the first c brings D at once
    // and the second brings S.
    QTest::newRow("a slow loading page: the book waits for it") << "tcc"
                                                                << "DS" << int(Phase::Shown);
    // The error takes the place of the loading page's completion, so t can still give D.
    QTest::newRow("loading page missing: the book is still asked for") << "etc"
                                                                       << "DS" << int(Phase::Shown);
    // The c after the error changes nothing. If it counted as the book, an S would follow the D.
    QTest::newRow("the error page's completion is no second loading page") << "ect"
                                                                           << "D" << int(Phase::BookAsked);
    QTest::newRow("nothing before the book's time") << "cc"
                                                    << "" << int(Phase::LoadingPageDone);
    // A failure leaves the phase where it was, so the phase alone does not tell that the opening
    // has failed.
    QTest::newRow("the book cannot show") << "cte"
                                          << "DF" << int(Phase::BookAsked);
    QTest::newRow("a link inside the book shows again") << "ctcc"
                                                        << "DSS" << int(Phase::Shown);
    QTest::newRow("errors after the book showed are the engine's") << "ctce"
                                                                   << "DS" << int(Phase::Shown);
    QTest::newRow("the book never completes") << "ctw"
                                              << "DF" << int(Phase::BookAsked);
    // Without the loading page the book is never asked for, so F comes with no D before it.
    QTest::newRow("the loading page never completes") << "tw"
                                                      << "F" << int(Phase::BookDue);
    QTest::newRow("no watchdog once the book shows") << "ctcw"
                                                     << "DS" << int(Phase::Shown);
}

void BookOpeningTest::events_giveTheirSignals()
{
    // `signals` is also one of Qt's lowercase keyword macros, so a variable of this name compiles
    // only with those keywords switched off.
    QFETCH(QString, events);
    QFETCH(QString, signals);
    QFETCH(int, phase);
    CBookOpening opening;
    // All three signals append to one string, so their order and their number are compared, not
    // just their presence.
    QString given;
    connect(&opening, &CBookOpening::bookDue, this, [&] { given += QLatin1Char('D'); });
    connect(&opening, &CBookOpening::shown, this, [&] { given += QLatin1Char('S'); });
    connect(&opening, &CBookOpening::failed, this, [&] { given += QLatin1Char('F'); });
    // Waits are reckoned from this one start and do not add up. After a t that ended at 60 ms, w
    // waits 400 - 60 + 50 = 390 ms and ends at 450.
    QElapsedTimer clock;
    clock.start();
    opening.Start();
    for (const QChar event : events) {
        switch (event.toLatin1()) {
        case 'c':
            opening.OnDocumentComplete();
            break;
        case 'e':
            opening.OnNavigateError();
            break;
        case 't':
            QTest::qWait(int(kOpenBookMs - clock.elapsed()) + 20);
            break;
        case 'w':
            QTest::qWait(int(kWatchdogMs - clock.elapsed()) + 50);
            break;
        default:
            QFAIL("unknown event");
        }
    }
    // Compared as soon as the last event is done; only t and w run the event loop, so the other
    // events must give their signals directly.
    QCOMPARE(given, signals);
    QCOMPARE(int(opening.GetPhase()), phase);
}

void BookOpeningTest::fail_isSaidOnceAndEndsTheWaits()
{
    CBookOpening opening;
    QSignalSpy due(&opening, &CBookOpening::bookDue);
    QSignalSpy failed(&opening, &CBookOpening::failed);
    opening.Start();
    opening.OnDocumentComplete();
    // The first call returns true and the second false, so a caller can report the failure once.
    // Neither emits failed(), as the empty spy shows below.
    QVERIFY(opening.Fail());
    QVERIFY(!opening.Fail());
    // Runs past both times, so a timer left running would show up in one of the spies. The
    // completion after it must not bring the opening back to life.
    QTest::qWait(kWatchdogMs + 50);
    opening.OnDocumentComplete();
    QCOMPARE(due.size(), 0);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!opening.IsShown());
}

// No widget is used, so an application object without a GUI is enough to run the timers.
QTEST_GUILESS_MAIN(BookOpeningTest)
#include "BookOpeningTest.moc"
