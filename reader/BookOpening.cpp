#include "reader/BookOpening.h"

CBookOpening::CBookOpening(QObject* parent)
    : QObject(parent)
{
    for (QTimer* timer : {&m_openBook, &m_watchdog}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_openBook, &QTimer::timeout, this, &CBookOpening::OnOpenBookTimer);
    connect(&m_watchdog, &QTimer::timeout, this, &CBookOpening::failed);
}

void CBookOpening::Start()
{
    if (m_phase != Phase::NotStarted)
        return;
    m_phase = Phase::LoadingPage;
    m_openBook.start(s_nOpenBookMs);
    m_watchdog.start(s_nLoadWatchdogMs);
}

void CBookOpening::OnOpenBookTimer()
{
    if (m_phase == Phase::LoadingPage)
        m_phase = Phase::BookDue;
    else if (m_phase == Phase::LoadingPageDone)
        AskForBook();
}

void CBookOpening::OnLoadingPageDone()
{
    // Once only: the engine shows its error page after an error, which completes too.
    if (m_phase == Phase::LoadingPage)
        m_phase = Phase::LoadingPageDone;
    else if (m_phase == Phase::BookDue)
        AskForBook();
}

void CBookOpening::AskForBook()
{
    m_phase = Phase::BookAsked;
    Q_EMIT bookDue();
}

void CBookOpening::OnDocumentComplete()
{
    switch (m_phase) {
    case Phase::LoadingPage:
    case Phase::BookDue:
        OnLoadingPageDone();
        break;
    case Phase::BookAsked:
    case Phase::Shown:
        // A PDF book's completion comes once its pages are laid out.
        m_phase = Phase::Shown;
        m_watchdog.stop();
        Q_EMIT shown();
        break;
    case Phase::NotStarted:
    case Phase::LoadingPageDone:
    case Phase::Failed:
        break;
    }
}

void CBookOpening::OnNavigateError()
{
    switch (m_phase) {
    case Phase::LoadingPage:
    case Phase::BookDue:
        // The loading page may be missing: the book is still asked for.
        OnLoadingPageDone();
        break;
    case Phase::BookAsked:
        Q_EMIT failed();
        break;
    case Phase::NotStarted:
    case Phase::LoadingPageDone:
    case Phase::Shown: // once the book shows, what its links lead to is the engine's to show
    case Phase::Failed:
        break;
    }
}

bool CBookOpening::Fail()
{
    if (m_phase == Phase::Failed)
        return false;
    m_phase = Phase::Failed;
    Stop();
    return true;
}

void CBookOpening::Stop()
{
    m_openBook.stop();
    m_watchdog.stop();
}
