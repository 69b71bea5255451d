// The watch of the Linux programs: the two directories and the rules for
// choosing them, the tree watch on the target, the reference time, and the
// collector that a due pass runs. A program chooses directories, delivers
// ticks (every kTickPeriod) and shows what the passes did; when a pass is
// due, what it is told of the tree, and what follows one are decided here,
// once.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Collector.h"
#include "Exclusions.h"
#include "Pass.h"
#include "StateFile.h"
#include "TreeWatch.h"
#include "WatchTiming.h"

// What the passes of a run have done in all.
struct RunTotals {
    int passes = 0;
    int copied = 0;
    uint64_t bytes = 0;
    int notKept = 0;  // now: files a newer one of the same name keeps out
    // Files not collected, each counted in the pass that left it out (for a
    // newer file of its name, or unreadable): the sum of the passes'
    // NotCollected().
    int notCollected = 0;
};

class LinuxWatch {
public:
    // referenceTime, in nanoseconds since 1970: files written since are
    // collected.
    explicit LinuxWatch(int64_t referenceTime) : m_referenceTime(referenceTime) {}
    virtual ~LinuxWatch() = default;
    LinuxWatch(const LinuxWatch&) = delete;
    LinuxWatch& operator=(const LinuxWatch&) = delete;

    // The choice rules. True when path was accepted and stored; false when
    // it was refused, and then nothing has changed. A result is refused when
    // it is the target or lies in the target's tree, a target when the
    // result is it or lies in its tree, the directories compared by what
    // they are now, not by how their paths are spelled. Both are resolved
    // when chosen (links, "." and ".."), and passes go along the resolved
    // paths without following a link that appears on them later. A result
    // that exists is cleared of the temporary files a killed run left in
    // it. Accepting a target leaves the watch alone: RestartWatch arms it on
    // the new tree.
    bool ProposeResultDirectory(const std::string& path);
    bool ProposeTargetDirectory(const std::string& path);
    // The parts of the tree left out (Exclusions.h), for every pass and arm
    // from now on.
    void SetExclusions(const Exclusions& exclusions) { m_exclusions = exclusions; }
    const Exclusions& GetExclusions() const { return m_exclusions; }

    // Stops a watch that runs and arms the tree watch on the target; the
    // watch runs also when the arm fails (a dead watch, whose ticks see no
    // change and whose passes look at the whole tree).
    void RestartWatch();
    // The same in steps, for a program that arms on another thread or hears
    // a stop meanwhile: StopWatch, then ArmTreeWatch on ResolvedTargetPath() (which touches no
    // member, and gives up with ECANCELED when *stop becomes true), then
    // StartWatchWith its watch (null for a dead one). The first tick after
    // the start passes: files written while the tree was armed are due.
    static int ArmTreeWatch(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
                            std::unique_ptr<TreeWatch>& watch);
    void StartWatchWith(std::unique_ptr<TreeWatch> watch);
    void StopWatch();

    // Passes without an event, for what inotify cannot see: seconds -1 (the
    // default) looks at the parts of the tree on file systems whose changes
    // the kernel does not all see (network, FUSE), every
    // kDetectedPollSeconds; 0 never; a positive number looks at the whole
    // tree at that interval, whatever its file systems (a write through a
    // shared map or an outside hard link shows on none).
    void SetPollInterval(int seconds);
    // True while passes come at an interval besides the events.
    bool IsPolling() const;
    int PollSeconds() const;
    // The parts of the tree the kernel cannot see, as of the last tick.
    std::vector<BlindPart> BlindParts() const;
    // The inotify limit the tree watch has run into, with the system's error
    // number. While one holds, the whole tree is looked at every
    // LimitSeconds(): as often as keeps those passes under a tenth of the
    // time, and at most once a second.
    WatchLimit Limit(int* error = nullptr) const;
    int LimitSeconds() const;

    // Makes a pass due at the next tick whether or not anything changed: a
    // reference time in the past has files behind it already.
    void RequestPass();

    // The tick, in three steps, so that a program may run the pass on
    // another thread. IsPassDue polls: true when the tree has changed, a
    // pass is owed, a pass left files to try again, a file waiting for room
    // could have it now, or a result directory or a target that a pass
    // could not use has come into being or changed since. MakePassRequest
    // takes what changed, with what changed before passes that could not
    // look at the tree (no result, or one refused, or a refused target).
    // RunPass touches nothing but its request, the collector's memory and,
    // under an inotify limit, the tree watch, which no poll may use
    // meanwhile (a test may stand in for it). PassEnded takes the outcome
    // back: after a pass that was stopped, what it was run for stays due.
    bool IsPassDue();
    PassRequest MakePassRequest();
    virtual PassOutcome RunPass(const PassRequest& request, PassProgress* progress);
    void PassEnded(const PassOutcome& outcome);
    // The three steps in a row; true when a pass ran, with its outcome.
    bool Tick(PassProgress* progress, PassOutcome& outcome);

    // The passes' work since the watch was made.
    const RunTotals& Totals() const { return m_totals; }

    // What a later run needs to go on where this one stops (StateFile.h),
    // and whether it changed since StateKept.
    SavedWatch StateToKeep() const;
    bool HasStateToKeep() const { return m_collector.RecordsChanged(); }
    void StateKept() { m_collector.MarkRecordsKept(); }
    // Goes on from a state an earlier run kept for the same directories and
    // reference time: its records say what the result holds.
    void RestoreState(const SavedWatch& saved);

    const std::string& TargetPath() const { return m_targetPath; }
    // As it resolved when it was chosen: what passes and arms go along.
    const std::string& ResolvedTargetPath() const { return m_resolvedTarget; }
    const std::string& ResultPath() const { return m_resultPath; }
    int64_t ReferenceTime() const { return m_referenceTime; }
    // Started, live or dead.
    bool IsWatching() const { return m_watching; }
    // The target could not be watched: the ticks come, but no change ever
    // shows.
    bool IsDeadWatch() const { return m_watching && !m_tree; }
    const TreeWatch* Tree() const { return m_tree.get(); }
    const Collector& GetCollector() const { return m_collector; }

private:
    using Clock = std::chrono::steady_clock;

    // The result or the target as a pass that could not use it left it.
    struct DirectorySeen {
        bool exists = false;
        FileIdentity identity;
    };
    DirectorySeen LookAtResult() const { return LookAt(m_resolvedResult); }
    DirectorySeen LookAtTarget() const { return LookAt(m_resolvedTarget); }
    static DirectorySeen LookAt(const std::string& resolved);
    static bool Differ(const DirectorySeen& a, const DirectorySeen& b) {
        return a.exists != b.exists || a.identity != b.identity;
    }
    bool IsLimited() const { return m_tree && m_tree->Limit() != WatchLimit::none; }

    std::string m_targetPath;
    std::string m_resolvedTarget;
    std::string m_resultPath;      // as chosen, for showing
    std::string m_resolvedResult;  // as it resolved when chosen: passes put copies nowhere else
    Exclusions m_exclusions;
    std::unique_ptr<TreeWatch> m_tree;
    bool m_watching = false;
    // What the running pass was started for, and what passes that could
    // not look at the tree left to the next that can.
    ChangeSet m_inFlight;
    Clock::time_point m_passStarted;
    int64_t m_referenceTime;
    Collector m_collector;
    bool m_passOwed = false;
    bool m_armedAnew = false;         // the next pass is the first of a tree watch
    bool m_retryDue = false;          // the last pass left files to try again
    bool m_waitingForResult = false;  // the last pass could not use the result directory
    DirectorySeen m_resultSeen;
    bool m_waitingForTarget = false;  // the last pass could not use the target
    DirectorySeen m_targetSeen;
    int m_pollSeconds = -1;
    Clock::time_point m_nextPoll;
    std::chrono::milliseconds m_limitInterval{kTickPeriod};
    Clock::time_point m_lastPassEnd;
    RunTotals m_totals;
};
