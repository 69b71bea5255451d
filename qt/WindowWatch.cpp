#include "WindowWatch.h"

CWindowWatch::CWindowWatch(const CTime& timeStart) : CLinuxWatch(timeStart) {
    connect(&m_timer, &QTimer::timeout, this, [this] { emit TimerFired(m_nIDEvent); });
}

CWindowWatch::~CWindowWatch() {
    if (IsWatching()) StopWatch();
}

// Setting the timer again restarts it, as SetTimer does with the same
// identifier.
UINT CWindowWatch::SetWatchTimer(UINT nIDEvent, UINT nElapse) {
    m_nIDEvent = nIDEvent;
    m_timer.start(static_cast<int>(nElapse));
    return nIDEvent;
}

void CWindowWatch::KillWatchTimer(UINT nIDEvent) {
    if (nIDEvent == m_nIDEvent) m_timer.stop();
}
