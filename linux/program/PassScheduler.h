// The scheduler of the Linux programs' passes, on the program's own thread
// and event loop: the two directories and the rules for choosing them, the
// tree watch on the target, what its events say changed, and when a pass is
// due. A program waits on the tree watch's descriptors (EventDescriptor,
// MountsDescriptor) and until NextWake, calls Poll when one of them comes,
// and starts a pass when IsPassDue says so: MakePass hands the pass runner
// (PassRunner.h) what to do, by value, and PassEnded takes back what it did.
// Nothing here is touched by the runner's thread. Every call takes the time
// it is made at from the caller, so that a test can stand in for the clock.
//
// A pass is due:
//  - after events, once they have been quiet for a short settle, and at the
//    latest a little after the first of a burst (WatchTiming.h), but not
//    before the clock that stamps file times has moved on from their
//    changes (a copy made in the tick of its file's change is not trusted,
//    and would be made again); nothing wakes the program while nothing
//    changes;
//  - for a file still being written (written, and not closed for writing),
//    not before its writer closes it or has been quiet for the file settle;
//    while it keeps being written, once in a longer while. Its events are
//    held back from the passes meanwhile, and given to the pass that
//    follows, whose copy they make untrusted if one was made (a whole walk
//    of the tree looks at every file, held or not). A file just made waits
//    a moment for its first write, unless a pass comes meanwhile;
//  - under an exhausted inotify limit, as often as keeps those passes (each
//    a walk of the whole tree) under a tenth of the time, and at most once a
//    second;
//  - at an interval for what no event tells: the parts of the tree on
//    network and FUSE file systems, or the whole tree when asked;
//  - at once after an arm (what was written meanwhile has no event) or when
//    a pass is asked for; a while after a pass that could not copy a file;
//    when a file waiting for room could have it, and when a result or
//    target that a pass could not use has come into being or changed.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Collector.h"
#include "Exclusions.h"
#include "Pass.h"
#include "PassRunner.h"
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

class PassScheduler {
public:
    using Clock = std::chrono::steady_clock;

    // referenceTime, in nanoseconds since 1970: files written since are
    // collected.
    explicit PassScheduler(int64_t referenceTime) : m_referenceTime(referenceTime) {}
    PassScheduler(const PassScheduler&) = delete;
    PassScheduler& operator=(const PassScheduler&) = delete;

    // The choice rules. True when path was accepted and stored; false when
    // it was refused, and then nothing has changed. A result is refused when
    // it is the target or lies in the target's tree, a target when the
    // result is it or lies in its tree, the directories compared by what
    // they are now, not by how their paths are spelled. Both are resolved
    // when chosen (links, "." and ".."), and passes go along the resolved
    // paths without following a link that appears on them later. A result
    // that exists is cleared of the temporary files a killed run left in
    // it.
    bool ChooseResult(const std::string& path);
    bool ChooseTarget(const std::string& path);
    // The parts of the tree left out (Exclusions.h), for every pass and arm
    // from now on.
    void SetExclusions(const Exclusions& exclusions) { m_exclusions = exclusions; }
    const Exclusions& GetExclusions() const { return m_exclusions; }
    void SetTiming(const WatchTiming& timing) { m_timing = timing; }
    const WatchTiming& Timing() const { return m_timing; }
    // The clock file times are stamped from (FileTimeNow by default; a test
    // may give one of its own).
    void SetFileClock(std::function<int64_t()> clock) { m_fileClock = std::move(clock); }

    // Arms a tree watch on target (resolved, as ResolvedTargetPath holds
    // it), touching no member: a program may arm on another thread. It
    // gives up with ECANCELED when *stop becomes true.
    static int ArmTreeWatch(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
                            std::unique_ptr<TreeWatch>& watch);
    // Starts the watch with an armed tree watch, or with none (a dead
    // watch, whose passes look at the whole tree, when they come at all).
    // A pass is due at once: files written while the tree was armed have
    // no event.
    void WatchWith(std::unique_ptr<TreeWatch> watch, Clock::time_point now);
    void StopWatching();

    // Passes without an event, for what inotify cannot see: seconds -1 (the
    // default) looks at the parts of the tree on file systems whose changes
    // the kernel does not all see (network, FUSE), every
    // kDetectedPollSeconds; 0 never; a positive number looks at the whole
    // tree at that interval, whatever its file systems (a write through a
    // shared map or an outside hard link shows on none).
    void SetPollInterval(int seconds, Clock::time_point now);
    // True while passes come at an interval besides the events.
    bool IsPolling() const;
    int PollSeconds() const;
    // The parts of the tree the kernel cannot see, as of the last poll.
    std::vector<BlindPart> BlindParts() const;
    // The inotify limit the tree watch has run into, with the system's error
    // number, and how often the whole tree is looked at meanwhile, in
    // seconds.
    WatchLimit Limit(int* error = nullptr) const;
    int LimitSeconds() const;

    // Makes a pass due at once whether or not anything changed: a reference
    // time in the past has files behind it already.
    void RequestPass() { m_passOwed = true; }

    // What the program waits on: the tree watch's events (readable) and the
    // mount table (POLLPRI), -1 where there is none (no tree watch, or one
    // lent to the running pass).
    int EventDescriptor() const;
    int MountsDescriptor() const;
    // Reads what the tree watch has, after one of its descriptors came or
    // a wake time passed; mountsSignalled as for TreeWatch::Poll.
    void Poll(Clock::time_point now, bool mountsSignalled = false);
    // When the program must look again though no descriptor comes:
    // Clock::time_point::max() for never, a time already past for at once.
    Clock::time_point NextWake() const;

    // Whether a pass is due now; never while one runs.
    bool IsPassDue(Clock::time_point now);
    // The pass, with what changed since the last one (and, under a limit,
    // the tree watch, lent to it until PassEnded).
    ScheduledPass MakePass(Clock::time_point now);
    // The pass has ended: after one that was stopped, what it was run for
    // stays due; after one that could not look at the tree (no result, or
    // one refused, or a refused target), what changed goes to the next that
    // can, which may find the same directories again.
    void PassEnded(FinishedPass finished, Clock::time_point now);
    bool IsPassRunning() const { return m_passRunning; }
    // Whether changes wait for a pass: owed, or gathered and not yet
    // settled (under a limit, the look at the whole tree that every poll
    // asks for is not one).
    bool HasChangesWaiting() const { return m_passOwed || (!IsLimited() && !m_pending.IsEmpty()); }

    // The passes' work since the scheduler was made.
    const RunTotals& Totals() const { return m_totals; }
    // Files held back because their writer is still writing them.
    int FilesBeingWritten() const;

    const std::string& TargetPath() const { return m_targetPath; }
    // As it resolved when it was chosen: what passes and arms go along.
    const std::string& ResolvedTargetPath() const { return m_resolvedTarget; }
    const std::string& ResultPath() const { return m_resultPath; }
    const std::string& ResolvedResultPath() const { return m_resolvedResult; }
    int64_t ReferenceTime() const { return m_referenceTime; }
    // Started, live or dead.
    bool IsWatching() const { return m_watching; }
    // The target could not be watched: passes come only when owed.
    bool IsDeadWatch() const { return m_watching && !m_tree && !m_treeLent; }
    // Null while lent to a pass, or for a dead watch.
    const TreeWatch* Tree() const { return m_tree.get(); }

private:
    // The result or the target as a pass that could not use it left it.
    struct DirectorySeen {
        bool exists = false;
        FileIdentity identity;
    };
    // A file whose writer has not closed it yet.
    struct BeingWritten {
        Clock::time_point since;      // held since
        Clock::time_point lastWrite;  // its last event
        bool written = false;         // else only made so far
    };

    DirectorySeen LookAtResult() const { return LookAt(m_resolvedResult); }
    DirectorySeen LookAtTarget() const { return LookAt(m_resolvedTarget); }
    static DirectorySeen LookAt(const std::string& resolved);
    static bool Differ(const DirectorySeen& a, const DirectorySeen& b) {
        return a.exists != b.exists || a.identity != b.identity;
    }
    bool IsLimited() const { return Limit() != WatchLimit::none; }
    // What the tree watch gathered, less the files being written.
    void TakeFromTree(Clock::time_point now);
    // Files whose writer closed them, or has been quiet long enough, are
    // given to the next pass.
    void ReleaseWritten(Clock::time_point now);
    void AddChanges(const ChangeSet& changes, Clock::time_point at);
    Clock::time_point BurstDue() const;
    int64_t FileClockNow() const;
    Clock::time_point ReleaseDue(const BeingWritten& file) const;

    std::string m_targetPath;
    std::string m_resolvedTarget;
    std::string m_resultPath;      // as chosen, for showing
    std::string m_resolvedResult;  // as it resolved when chosen: passes put copies nowhere else
    Exclusions m_exclusions;
    int64_t m_referenceTime;
    WatchTiming m_timing;

    std::unique_ptr<TreeWatch> m_tree;
    bool m_watching = false;
    bool m_treeLent = false;
    // What the tree watch saw at its last poll, told while it is lent.
    std::vector<BlindPart> m_lentBlindParts;
    WatchLimit m_lentLimit = WatchLimit::none;
    int m_lentLimitError = 0;

    // What changed for the next pass, and when the burst of it began and
    // last grew.
    ChangeSet m_pending;
    Clock::time_point m_firstChange;
    Clock::time_point m_lastChange;
    // The file clock when the last change was read, and when it should have
    // moved on from it (looked at again then, and every millisecond while it
    // lags).
    std::function<int64_t()> m_fileClock;
    int64_t m_changeFileTime = 0;
    Clock::time_point m_fileClockTicked;
    std::map<std::string, BeingWritten> m_beingWritten;  // below the root

    // What the running pass was started for, and what passes that could
    // not look at the tree left to the next that can.
    ChangeSet m_inFlight;
    bool m_passRunning = false;
    Clock::time_point m_passStarted;
    Clock::time_point m_lastPassEnd;
    bool m_passOwed = false;
    bool m_armedAnew = false;  // the next pass is the first of a tree watch
    bool m_retryDue = false;   // the last pass left files to try again
    Clock::time_point m_retryAt;
    bool m_waitingForResult = false;  // the last pass could not use the result directory
    DirectorySeen m_resultSeen;
    bool m_waitingForTarget = false;  // the last pass could not use the target
    DirectorySeen m_targetSeen;
    std::vector<Collector::RoomWait> m_roomWaits;
    Clock::time_point m_nextLook;  // of what is waited for without an event
    int m_pollSeconds = -1;
    Clock::time_point m_nextPoll;
    std::chrono::milliseconds m_limitInterval{1000};
    RunTotals m_totals;
};
