#include "CollectWatch.h"

CCollectWatch::~CCollectWatch() {
    if (IsWatching()) StopWatch();
}

PassOutcome CCollectWatch::RunPassNow() {
    m_report.BeginPass(CTime::GetCurrentTime());
    const PassOutcome outcome = RunPass(MakePassRequest(), &m_report);
    m_report.EndPass(outcome);
    return outcome;
}

void CCollectWatch::RunTicks(bool bFirstAtOnce) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    if (!bFirstAtOnce) next += m_period;
    TellSight();
    while (m_bTimerSet && !m_report.IsStopRequested()) {
        if (Clock::now() < next) {
            m_stop.WaitUntil(next);
            continue;
        }
        m_report.BeginPass(CTime::GetCurrentTime());
        PassOutcome outcome;
        if (Tick(&m_report, outcome)) m_report.EndPass(outcome);
        // The tick's poll is what finds mounts come and gone, and limits
        // met or lifted.
        TellSight();
        // Ticks do not pile up: after a pass longer than a period, one tick
        // follows at once and the rest keep their period from there.
        next += m_period;
        const Clock::time_point now = Clock::now();
        if (next < now) next = now;
    }
}

void CCollectWatch::TellSight() {
    WatchSight sight;
    sight.bPolling = IsPolling();
    sight.nPollSeconds = PollSeconds();
    sight.blindParts = BlindParts();
    sight.bWholeTree = m_bWholeTreePolled;
    sight.limit = Limit(&sight.nLimitError);
    m_report.SetPassesWithoutChanges(sight.bPolling || sight.limit != ChangeWatchLimit::none);
    for (const std::string& line : m_notices.Update(sight)) m_report.Warn(line);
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
