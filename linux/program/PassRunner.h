// The pass runner of the Linux programs: the collector, with its index of
// the tree and its copy records, on the thread that runs the passes (the
// window's worker, the command line's pass thread). The scheduler
// (PassScheduler.h) hands it a scheduled pass by value and takes back what
// the pass did by value; nothing of either is shared between the two
// threads, so that what the runner holds is touched by one thread alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Collector.h"
#include "Pass.h"
#include "StateFile.h"
#include "TreeWatch.h"

// A pass as the scheduler hands it out: the collector's request and, under
// an exhausted inotify limit, the tree watch itself, lent for the pass to
// try to watch the whole tree again (a walk of the tree, which no program's
// own thread should wait for). The tree comes back with the pass.
struct ScheduledPass {
    PassRequest request;
    std::unique_ptr<TreeWatch> lentTree;
};

// What a pass did, as the runner hands it back to the scheduler.
struct FinishedPass {
    PassOutcome outcome;
    int notKeptNow = 0;  // files a newer one of the same name keeps out, after the pass
    // The files waiting for room in the result, to be tried again once it
    // could take one of them.
    std::vector<Collector::RoomWait> roomWaits;
    std::unique_ptr<TreeWatch> lentTree;
};

class PassRunner {
public:
    PassRunner() = default;
    PassRunner(const PassRunner&) = delete;
    PassRunner& operator=(const PassRunner&) = delete;

    // The three steps of a pass, so that a test or a benchmark may stand in
    // for the middle one: the lent tree watch tries to watch the whole tree
    // again; the collector's pass; and what goes back to the scheduler.
    static void Prepare(ScheduledPass& pass);
    PassOutcome RunPass(const PassRequest& request, PassProgress* progress) {
        return m_collector.Run(request, progress);
    }
    FinishedPass Finish(ScheduledPass&& pass, PassOutcome outcome) const;
    // All three.
    FinishedPass Run(ScheduledPass pass, PassProgress* progress);

    // What a later run needs to go on where this one stops (StateFile.h),
    // for the directories and reference time the passes were asked for,
    // and whether it changed since StateKept.
    SavedWatch StateToKeep(const std::string& target, const std::string& result, int64_t since) const;
    bool HasStateToKeep() const { return m_collector.RecordsChanged(); }
    void StateKept() { m_collector.MarkRecordsKept(); }
    // Goes on from a state an earlier run kept for the same directories and
    // reference time: its records say what the result holds.
    void RestoreState(const SavedWatch& saved, int64_t since);

    const Collector& GetCollector() const { return m_collector; }
    Collector& GetCollector() { return m_collector; }

private:
    Collector m_collector;
};
