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
    if (m_phase == Phase::BookAsked || m_phase == Phase::Shown) {
        // A PDF book's completion comes once its pages are laid out.
        m_phase = Phase::Shown;
        m_watchdog.stop();
        Q_EMIT shown();
    } else {
        OnLoadingPageDone();
    }
}

void CBookOpening::OnNavigateError()
{
    // The loading page may be missing: the book is still asked for. Once the book shows, what
    // its links lead to is the engine's to show.
    if (m_phase == Phase::BookAsked)
        Q_EMIT failed();
    else
        OnLoadingPageDone();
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
