#include "WindowEngine.h"

CWindowEngine::CWindowEngine() {
    connect(&m_timer, &QTimer::timeout, this, [this] { emit TimerFired(m_nIDEvent); });
}

CWindowEngine::~CWindowEngine() {
    if (m_hChange != nullptr) StopWatch();
}

// Setting the timer again restarts it, as SetTimer does with the same
// identifier.
UINT CWindowEngine::SetWatchTimer(UINT nIDEvent, UINT nElapse) {
    m_nIDEvent = nIDEvent;
    m_timer.start(static_cast<int>(nElapse));
    return nIDEvent;
}

void CWindowEngine::KillWatchTimer(UINT nIDEvent) {
    if (nIDEvent == m_nIDEvent) m_timer.stop();
}
