#include "CollectWatch.h"

#include <new>

bool CCollectWatch::RunPass() {
    m_report.BeginPass(CTime::GetCurrentTime());
    try {
        CollectChanges(m_strTargetPath, m_strResultPath, m_timeStart, &m_report);
    } catch (const CException& error) {
        m_report.FailPass(error);
        return false;
    } catch (const std::bad_alloc&) {
        // The strings of a pass take their memory from the standard library.
        m_report.FailPass(CMemoryException());
        return false;
    }
    m_report.EndPass();
    return true;
}

void CCollectWatch::Tick(UINT nIDEvent) {
    if (nIDEvent != WATCH_TIMER_ID) return;
    if (!m_bPassPending && !PollChange()) return;
    if (!RunPass()) return;
    m_bPassPending = false;
    RearmWatch();
}

void CCollectWatch::RunTicks(bool bPassFirst) {
    using Clock = std::chrono::steady_clock;
    m_bPassPending = bPassFirst;
    Clock::time_point next = Clock::now();
    if (!bPassFirst) next += m_period;
    while (m_bTimerSet && !m_stop.IsRequested()) {
        if (Clock::now() < next) {
            m_stop.WaitUntil(next);
            continue;
        }
        Tick(m_nTimerEvent);
        // Ticks do not pile up: after a pass longer than a period, one tick
        // follows at once and the rest keep their period from there.
        next += m_period;
        Clock::time_point now = Clock::now();
        if (next < now) next = now;
    }
}

UINT CCollectWatch::SetWatchTimer(UINT nIDEvent, UINT nElapse) {
    m_bTimerSet = true;
    m_nTimerEvent = nIDEvent;
    m_period = std::chrono::milliseconds(nElapse);
    return nIDEvent;
}

void CCollectWatch::KillWatchTimer(UINT nIDEvent) {
    if (nIDEvent == m_nTimerEvent) m_bTimerSet = false;
}
