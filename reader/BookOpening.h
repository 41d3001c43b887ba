#pragma once
// How a book opens in the reader: the loading page first, the book a few seconds later (not
// before the loading page has completed, whose completion would otherwise be taken for the
// book's), and a watchdog for a book that never completes. The reader window feeds it the
// view's events and acts on what it says.

#include <QObject>
#include <QTimer>

class CBookOpening : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        NotStarted,
        LoadingPage, // the loading page is asked for; the book is not due yet
        LoadingPageDone, // it has completed, or cannot show; the book is not due yet
        BookDue, // the book is due, but the loading page has not completed
        BookAsked, // the book itself has been asked for
        Shown, // the book has completed: it shows
        Failed, // it cannot be shown; nothing more happens
    };

    // The two long waits of opening a book; tests may shorten them.
    static inline int s_nOpenBookMs = 3000;
    static inline int s_nLoadWatchdogMs = 25000;

    explicit CBookOpening(QObject* parent = nullptr);

    Phase GetPhase() const { return m_phase; }
    bool IsShown() const { return m_phase == Phase::Shown; }

    // The loading page has been asked for: the waits start.
    void Start();
    // The view completed a document: the loading page's before the book is asked for, else the
    // book's (again after a link inside it).
    void OnDocumentComplete();
    // The view could not show what it was asked: no matter for the loading page, the end for
    // the book until it has shown.
    void OnNavigateError();
    // The book cannot be shown, whatever the phase (its page's process has gone, say): true the
    // first time, when the caller has to say so; false when it has been said already.
    bool Fail();
    // The window closes: nothing more is asked or reported.
    void Stop();

Q_SIGNALS:
    // Time to ask the view for the book.
    void bookDue();
    // The book has completed in the view (each time it completes).
    void shown();
    // The book did not show in time, or the view could not show it: the receiver calls Fail().
    void failed();

private:
    void OnOpenBookTimer();
    void OnLoadingPageDone();
    void AskForBook();

    Phase m_phase = Phase::NotStarted;
    QTimer m_openBook;
    QTimer m_watchdog;
};
