#include "CollectWatch.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include "CollectTexts.h"

namespace {

int64_t Now() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int CCollectWatch::Arm() {
    std::unique_ptr<TreeWatch> tree;
    const int error = ArmTreeWatch(ResolvedTargetPath(), GetExclusions(), StopSignals::Flag(), tree);
    if (error == ECANCELED || m_stop.IsRequested()) return ECANCELED;
    StartWatchWith(std::move(tree));
    return error;
}

PassOutcome CCollectWatch::RunPassNow() {
    m_report.BeginPass(Now());
    const PassOutcome outcome = RunPass(MakePassRequest(), &m_report);
    if (HasStateToKeep()) KeepState();
    m_report.EndPass(outcome);
    return outcome;
}

void CCollectWatch::RunTicks(bool firstAtOnce) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    if (!firstAtOnce) next += kTickPeriod;
    TellSight();
    while (!m_report.IsStopRequested()) {
        if (Clock::now() < next) {
            m_stop.WaitUntil(next);
            continue;
        }
        m_report.BeginPass(Now());
        PassOutcome outcome;
        if (Tick(&m_report, outcome)) {
            // Kept before the pass is told: a script that reads its line may
            // stop the command at once.
            if (HasStateToKeep()) KeepState();
            m_report.EndPass(outcome);
        }
        // The tick's poll is what finds mounts come and gone, and limits
        // met or lifted.
        TellSight();
        // Ticks do not pile up: after a pass longer than a period, one tick
        // follows at once and the rest keep their period from there.
        next += kTickPeriod;
        const Clock::time_point now = Clock::now();
        if (next < now) next = now;
    }
    if (HasStateToKeep()) KeepState();
}

int CCollectWatch::KeepStateIn(const std::string& file) {
    m_stateFile = file;
    m_stateError = m_journal.Begin(file, StateToKeep());
    if (m_stateError == 0) StateKept();
    return m_stateError;
}

int CCollectWatch::KeepState() {
    if (m_stateFile.empty()) return 0;
    const int error = m_journal.Keep(GetCollector(), [this] { return StateToKeep(); });
    if (error == 0) {
        StateKept();
    } else if (error != m_stateError) {
        m_report.Error(StateNotKeptText(m_stateFile, error));
    }
    m_stateError = error;
    return error;
}

void CCollectWatch::TellSight() {
    WatchSight sight;
    sight.polling = IsPolling();
    sight.pollSeconds = PollSeconds();
    sight.blindParts = BlindParts();
    sight.wholeTree = m_wholeTreePolled;
    sight.limit = Limit(&sight.limitError);
    sight.limitSeconds = LimitSeconds();
    for (const std::string& line : m_notices.Update(sight)) m_report.Warn(line);
}
