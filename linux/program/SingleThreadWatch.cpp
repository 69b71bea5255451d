/*
 * Runs a watch on the caller's thread by handing the clock and each pass between the scheduler and
 * the runner. m_running carries the scheduled pass from MakePassRequest through RunPass to
 * PassEnded, so these run in that order, one pass at a time.
 */
#include "SingleThreadWatch.h"

void SingleThreadWatch::Rearm() {
    if (IsWatching()) StopWatching();
    std::unique_ptr<TreeWatch> tree;
    ArmTreeWatch(ResolvedTargetPath(), GetExclusions(), nullptr, tree);
    WatchWith(std::move(tree));
}

bool SingleThreadWatch::IsPassDue() {
    const Clock::time_point now = Clock::now();
    // One reading of the clock serves both calls, so whether a pass is due is judged at the moment
    // the poll was made for.
    m_scheduler.Poll(now);
    return m_scheduler.IsPassDue(now);
}

PassRequest SingleThreadWatch::MakePassRequest() {
    m_running = m_scheduler.MakePass(Clock::now());
    return m_running.request;
}

PassOutcome SingleThreadWatch::RunPass(const PassRequest& request, PassProgress* progress) {
    // Under a limit the lent tree watch walks the tree for its watches, as
    // on a program's pass thread.
    PassRunner::Prepare(m_running);
    return m_runner.RunPass(request, progress);
}

void SingleThreadWatch::PassEnded(const PassOutcome& outcome) {
    m_scheduler.PassEnded(m_runner.Finish(std::move(m_running), outcome), Clock::now());
    // Finish was given m_running to move from; a fresh value keeps nothing of the ended pass.
    m_running = ScheduledPass();
}

bool SingleThreadWatch::Tick(PassProgress* progress, PassOutcome& outcome) {
    if (!IsPassDue()) return false;
    outcome = RunPass(MakePassRequest(), progress);
    PassEnded(outcome);
    return true;
}
