// The watch of the command line: the scheduler on the command's own thread,
// which waits in one poll() on the tree watch's descriptors, the stop
// signals, the running pass and the next time that has a reason; and the
// pass runner, whose passes run on a thread of their own (PassThread.h).
// Nothing wakes the command while nothing changes. A stop signal ends the
// arm, and a pass soon with every copy whole.
#pragma once

#include "PassReport.h"
#include "PassRunner.h"
#include "PassScheduler.h"
#include "PassThread.h"
#include "StateJournal.h"
#include "StopSignals.h"
#include "WatchNotices.h"

class CollectWatch {
public:
    CollectWatch(int64_t referenceTime, StopSignals& stop, PassReport& report)
        : m_scheduler(referenceTime), m_stop(stop), m_report(report) {}
    virtual ~CollectWatch() = default;
    CollectWatch(const CollectWatch&) = delete;
    CollectWatch& operator=(const CollectWatch&) = delete;

    // The choice rules and the exclusions (PassScheduler.h).
    bool ChooseTarget(const std::string& path) { return m_scheduler.ChooseTarget(path); }
    bool ChooseResult(const std::string& path) { return m_scheduler.ChooseResult(path); }
    void SetExclusions(const Exclusions& exclusions) { m_scheduler.SetExclusions(exclusions); }
    int64_t ReferenceTime() const { return m_scheduler.ReferenceTime(); }
    // --poll: the scheduler's poll interval, remembered for what the watch
    // says of it.
    void SetPollOption(int seconds);
    // Arms the tree watch on the target and starts the watch. A stop signal
    // ends the arm: then ECANCELED, and no watch. Otherwise 0, or why the
    // target cannot be watched (the watch then runs dead).
    int Arm();
    bool IsDeadWatch() const { return m_scheduler.IsDeadWatch(); }
    const RunTotals& Totals() const { return m_scheduler.Totals(); }

    // What a later run needs to go on where this one stops, and a state an
    // earlier run kept; only while no pass runs.
    SavedWatch StateToKeep() const;
    void RestoreState(const SavedWatch& saved) { m_runner.RestoreState(saved, m_scheduler.ReferenceTime()); }
    bool HasStateToKeep() const { return m_runner.HasStateToKeep(); }
    // Keeps the watch's state in file (StateJournal.h) from now on: writes
    // it whole now, then after every pass that changed it what changed,
    // durable before the pass is reported, and when the watch ends; a
    // failure to write it is said once until it succeeds again. 0, or the
    // system's error number of the first write.
    int KeepStateIn(const std::string& file);
    // Writes what changed in the state now; 0 or the system's error number.
    int KeepState();
    // Whether the last write of the state failed.
    bool IsStateUnkept() const { return m_stateError != 0; }

    // One pass now, over the watch's directories, on this thread, reported.
    PassOutcome RunPassNow();
    // Runs the watch until a stop is requested (a stop signal, or an output
    // that failed): each pass reported, and what the watch cannot see by
    // itself said when that changes. The first pass comes at once: what was
    // written while the tree was armed has no event.
    void RunUntilStopped();

protected:
    // The collector's pass, on the pass's thread: it touches the runner
    // alone (a test may stand in for it).
    virtual PassOutcome RunPass(const PassRequest& request, PassProgress* progress) {
        return m_runner.RunPass(request, progress);
    }

private:
    using Clock = PassScheduler::Clock;

    FinishedPass Run(ScheduledPass pass);

    void StartPass();
    void EndPass();
    void TellSight();

    PassScheduler m_scheduler;
    PassRunner m_runner;
    PassThread m_passes;
    StopSignals& m_stop;
    PassReport& m_report;
    WatchNotices m_notices;
    bool m_wholeTreePolled = false;
    std::string m_stateFile;
    StateJournal m_journal;
    int m_stateError = 0;  // of the last write of the state, said once
};
