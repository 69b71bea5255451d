// The Linux programs' watch on one thread: the scheduler (PassScheduler.h)
// and the pass runner (PassRunner.h) side by side, the passes run on the
// caller's thread, the clock the system's. For what needs no event loop of
// its own: tests of the rules, the benchmarks, a single pass. The programs
// run the two pieces on two threads instead.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "PassRunner.h"
#include "PassScheduler.h"

class SingleThreadWatch {
public:
    using Clock = PassScheduler::Clock;

    // referenceTime, in nanoseconds since 1970: files written since are
    // collected.
    explicit SingleThreadWatch(int64_t referenceTime) : m_scheduler(referenceTime) {}
    virtual ~SingleThreadWatch() = default;
    SingleThreadWatch(const SingleThreadWatch&) = delete;
    SingleThreadWatch& operator=(const SingleThreadWatch&) = delete;

    // The choice rules (PassScheduler.h).
    bool ChooseResult(const std::string& path) { return m_scheduler.ChooseResult(path); }
    bool ChooseTarget(const std::string& path) { return m_scheduler.ChooseTarget(path); }
    void SetExclusions(const Exclusions& exclusions) { m_scheduler.SetExclusions(exclusions); }
    const Exclusions& GetExclusions() const { return m_scheduler.GetExclusions(); }

    // Stops a watch that runs and arms the tree watch on the target; the
    // watch runs also when the arm fails (a dead watch, whose passes look
    // at the whole tree).
    void Rearm();
    // The same in steps (PassScheduler.h).
    static int ArmTreeWatch(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
                            std::unique_ptr<TreeWatch>& watch) {
        return PassScheduler::ArmTreeWatch(target, exclusions, stop, watch);
    }
    void WatchWith(std::unique_ptr<TreeWatch> watch) { m_scheduler.WatchWith(std::move(watch), Clock::now()); }
    void StopWatching() { m_scheduler.StopWatching(); }

    void SetPollInterval(int seconds) { m_scheduler.SetPollInterval(seconds, Clock::now()); }
    bool IsPolling() const { return m_scheduler.IsPolling(); }
    int PollSeconds() const { return m_scheduler.PollSeconds(); }
    std::vector<BlindPart> BlindParts() const { return m_scheduler.BlindParts(); }
    WatchLimit Limit(int* error = nullptr) const { return m_scheduler.Limit(error); }
    int LimitSeconds() const { return m_scheduler.LimitSeconds(); }
    void RequestPass() { m_scheduler.RequestPass(); }

    // A pass in three steps, so that a test may stand in for RunPass:
    // IsPassDue polls the tree watch and says whether a pass is due now;
    // MakePassRequest takes what changed; PassEnded takes the outcome back.
    bool IsPassDue();
    PassRequest MakePassRequest();
    virtual PassOutcome RunPass(const PassRequest& request, PassProgress* progress);
    void PassEnded(const PassOutcome& outcome);
    // The three steps in a row; true when a pass ran, with its outcome.
    bool Tick(PassProgress* progress, PassOutcome& outcome);
    // Whether changes read wait for a pass that is not due yet (their
    // burst settling, PassScheduler.h).
    bool HasChangesWaiting() const { return m_scheduler.HasChangesWaiting(); }

    const RunTotals& Totals() const { return m_scheduler.Totals(); }

    // What a later run needs to go on where this one stops (StateFile.h).
    SavedWatch StateToKeep() const {
        return m_runner.StateToKeep(m_scheduler.ResolvedTargetPath(), m_scheduler.ResolvedResultPath(),
                                    m_scheduler.ReferenceTime());
    }
    bool HasStateToKeep() const { return m_runner.HasStateToKeep(); }
    void StateKept() { m_runner.StateKept(); }
    void RestoreState(const SavedWatch& saved) { m_runner.RestoreState(saved, m_scheduler.ReferenceTime()); }

    const std::string& TargetPath() const { return m_scheduler.TargetPath(); }
    const std::string& ResolvedTargetPath() const { return m_scheduler.ResolvedTargetPath(); }
    const std::string& ResultPath() const { return m_scheduler.ResultPath(); }
    int64_t ReferenceTime() const { return m_scheduler.ReferenceTime(); }
    bool IsWatching() const { return m_scheduler.IsWatching(); }
    bool IsDeadWatch() const { return m_scheduler.IsDeadWatch(); }
    const TreeWatch* Tree() const { return m_scheduler.Tree(); }
    const Collector& GetCollector() const { return m_runner.GetCollector(); }

    PassScheduler& Scheduler() { return m_scheduler; }
    PassRunner& Runner() { return m_runner; }

private:
    PassScheduler m_scheduler;
    PassRunner m_runner;
    ScheduledPass m_running;  // what MakePassRequest handed out, until PassEnded
};
