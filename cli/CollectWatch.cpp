// While a pass runs, this thread only reads the tree watch's events and
// waits for the pass: the pass and its copy workers write the progress
// line and the lines of the files they copy, and every other line waits
// for the pass's end, so that no two threads write at once.
#include "CollectWatch.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include "CollectTexts.h"

namespace {

int64_t Now() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// poll()'s timeout until wake: -1 for never, rounded up, so that the wait
// never ends a little before its time and spins through polls of zero.
int TimeoutUntil(PassScheduler::Clock::time_point wake) {
    if (wake == PassScheduler::Clock::time_point::max()) return -1;
    const PassScheduler::Clock::time_point now = PassScheduler::Clock::now();
    if (wake <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

void CollectWatch::SetPollOption(int seconds) {
    m_wholeTreePolled = seconds > 0;
    m_scheduler.SetPollInterval(seconds, Clock::now());
}

int CollectWatch::Arm() {
    std::unique_ptr<TreeWatch> tree;
    const int error = PassScheduler::ArmTreeWatch(m_scheduler.ResolvedTargetPath(), m_scheduler.GetExclusions(),
                                                  StopSignals::Flag(), tree);
    if (error == ECANCELED || m_stop.IsRequested()) return ECANCELED;
    m_scheduler.WatchWith(std::move(tree), Clock::now());
    return error;
}

SavedWatch CollectWatch::StateToKeep() const {
    return m_runner.StateToKeep(m_scheduler.ResolvedTargetPath(), m_scheduler.ResolvedResultPath(),
                                m_scheduler.ReferenceTime());
}

PassOutcome CollectWatch::RunPassNow() {
    m_report.BeginPass(Now());
    FinishedPass finished = Run(m_scheduler.MakePass(Clock::now()));
    const PassOutcome outcome = finished.outcome;
    m_scheduler.PassEnded(std::move(finished), Clock::now());
    // Kept before the pass is told: a script that reads its line may stop
    // the command at once.
    if (HasStateToKeep()) KeepState();
    m_report.EndPass(outcome);
    return outcome;
}

void CollectWatch::RunUntilStopped() {
    TellSight();
    for (;;) {
        if (!m_passes.IsRunning()) {
            if (m_report.IsStopRequested()) break;
            if (m_scheduler.IsPassDue(Clock::now())) {
                StartPass();
                continue;
            }
        }
        // The pass's end is waited for only while one runs, and then only
        // events and that end can change anything.
        enum { kStop, kEvents, kMounts, kPass, kCount };
        pollfd fds[kCount] = {{m_stop.WakeDescriptor(), POLLIN, 0},
                              {m_scheduler.EventDescriptor(), POLLIN, 0},
                              {m_scheduler.MountsDescriptor(), POLLPRI, 0},
                              {m_passes.DoneDescriptor(), POLLIN, 0}};
        const bool passing = m_passes.IsRunning();
        const int timeout = passing ? -1 : TimeoutUntil(m_scheduler.NextWake());
        if (poll(fds, passing ? kCount : kPass, timeout) < 0 && errno != EINTR) break;
        if (fds[kStop].revents) m_stop.DrainWakeups();
        m_scheduler.Poll(Clock::now(), (fds[kMounts].revents & (POLLPRI | POLLERR)) != 0);
        if (passing && (fds[kPass].revents & POLLIN)) EndPass();
        // The poll is what finds mounts come and gone, limits met or lifted,
        // and files being written; said between passes.
        if (!m_passes.IsRunning()) {
            TellSight();
            m_report.FilesBeingWritten(m_scheduler.FilesBeingWritten());
        }
    }
    if (HasStateToKeep()) KeepState();
}

void CollectWatch::StartPass() {
    m_report.BeginPass(Now());
    m_passes.Start([this, pass = m_scheduler.MakePass(Clock::now())]() mutable { return Run(std::move(pass)); });
}

FinishedPass CollectWatch::Run(ScheduledPass pass) {
    PassRunner::Prepare(pass);
    PassOutcome outcome = RunPass(pass.request, &m_report);
    return m_runner.Finish(std::move(pass), std::move(outcome));
}

void CollectWatch::EndPass() {
    FinishedPass finished = m_passes.Take();
    const PassOutcome outcome = finished.outcome;
    m_scheduler.PassEnded(std::move(finished), Clock::now());
    // Kept before the pass is told: a script that reads its line may stop
    // the command at once.
    if (HasStateToKeep()) KeepState();
    m_report.EndPass(outcome);
}

int CollectWatch::KeepStateIn(const std::string& file) {
    m_stateFile = file;
    m_stateError = m_journal.Begin(file, StateToKeep());
    if (m_stateError == 0) m_runner.StateKept();
    return m_stateError;
}

int CollectWatch::KeepState() {
    if (m_stateFile.empty()) return 0;
    const int error = m_journal.Keep(m_runner.GetCollector(), [this] { return StateToKeep(); });
    if (error == 0) {
        m_runner.StateKept();
    } else if (error != m_stateError) {
        m_report.Error(StateNotKeptText(m_stateFile, error));
    }
    m_stateError = error;
    return error;
}

void CollectWatch::TellSight() {
    WatchSight sight;
    sight.polling = m_scheduler.IsPolling();
    sight.pollSeconds = m_scheduler.PollSeconds();
    sight.blindParts = m_scheduler.BlindParts();
    sight.wholeTree = m_wholeTreePolled;
    sight.limit = m_scheduler.Limit(&sight.limitError);
    sight.limitSeconds = m_scheduler.LimitSeconds();
    for (const std::string& line : m_notices.Update(sight)) m_report.Warn(line);
}
