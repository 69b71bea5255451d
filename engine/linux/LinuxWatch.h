// The watch of the Linux programs: the two directories and the rules for
// choosing them, the change notification on the tree with its tick timer,
// the reference time, and the collector that a due pass runs. A program
// chooses directories, delivers ticks and shows what the passes did; when a
// pass is due and what follows one is decided here, once.
#pragma once

#include <atomic>
#include <chrono>
#include <vector>

#include "AfxTypes.h"
#include "CString.h"
#include "CTime.h"
#include "ChangeNotification_linux.h"
#include "Collector.h"
#include "Pass.h"
#include "WatchTimer.h"

// How often a tree that the kernel cannot fully see is passed over without
// a signal, unless the program is told otherwise.
constexpr int WATCH_DETECTED_POLL_SECONDS = 2;

class CLinuxWatch {
public:
    // timeStart is the reference time: files written later are collected.
    explicit CLinuxWatch(const CTime& timeStart) : m_timeStart(timeStart) {}
    // Lets go of the notification; a derived class kills its own timer.
    virtual ~CLinuxWatch();
    CLinuxWatch(const CLinuxWatch&) = delete;
    CLinuxWatch& operator=(const CLinuxWatch&) = delete;

    // The choice rules. True when path was accepted and stored; false when
    // it was refused, and then nothing has changed. A result is refused when
    // it is the target or lies in the target's tree, a target when the
    // result is it or lies in its tree, the directories compared by what
    // they are now, not by how their paths are spelled. Accepting a target
    // leaves the watch alone: RestartWatch arms it on the new tree.
    bool ProposeResultDirectory(const CString& path);
    bool ProposeTargetDirectory(const CString& path);

    // Stops a watch that runs, arms the notification on the target and sets
    // the tick timer, which is set also when the arm fails (a dead watch).
    void RestartWatch();
    // The same in steps, for a program that arms on another thread: StopWatch,
    // then ArmNotification (which touches no member, and gives up with
    // INVALID_HANDLE_VALUE when *pbStop becomes true), then StartWatchWith
    // its handle.
    static HANDLE ArmNotification(const CString& target, const std::atomic<bool>* pbStop);
    void StartWatchWith(HANDLE hChange);
    // Kills the timer and lets go of the notification.
    void StopWatch();

    // Passes without a signal, for what inotify cannot see: nSeconds -1 (the
    // default) polls the parts of the tree on file systems whose changes the
    // kernel does not all see (network, FUSE), every
    // WATCH_DETECTED_POLL_SECONDS; 0 never polls; a positive number polls the
    // whole tree at that interval, whatever its file systems (a write through
    // a shared map or an outside hard link shows on none).
    void SetPollInterval(int nSeconds);
    // True while passes come at an interval besides the signals.
    bool IsPolling() const;
    int PollSeconds() const;
    // The parts of the tree the kernel cannot see, as of the last poll; the
    // ones polled unless polling is off.
    std::vector<BlindPart> BlindParts() const;
    // The inotify limit the notification has run into, with the system's
    // error number: while one holds, every tick passes.
    ChangeWatchLimit Limit(int* pnError = nullptr) const;

    // Makes a pass due at the next tick whether or not anything changed: a
    // reference time in the past has files behind it already.
    void RequestPass();

    // The tick, in three steps, so that a program may run the pass on
    // another thread. IsPassDue polls: true when the tree has changed, a
    // pass is owed, or a result directory that a pass could not use has
    // come into being or changed since. RunPass touches nothing but its
    // request and the collector's memory (a test may stand in for it). PassEnded takes the outcome back:
    // after a pass that failed or was stopped the notification stays
    // signalled, so the next tick passes again; after any other it is
    // re-armed.
    bool IsPassDue();
    PassRequest MakePassRequest() const;
    virtual PassOutcome RunPass(const PassRequest& request, CPassProgress* pProgress);
    void PassEnded(const PassOutcome& outcome);
    // The three steps in a row; true when a pass ran, with its outcome.
    bool Tick(CPassProgress* pProgress, PassOutcome& outcome);

    const CString& TargetPath() const { return m_strTargetPath; }
    const CString& ResultPath() const { return m_strResultPath; }
    const CTime& ReferenceTime() const { return m_timeStart; }
    // A notification is held (a live one, or a dead watch's).
    bool IsWatching() const { return m_hChange != nullptr; }
    HANDLE ChangeNotification() const { return m_hChange; }
    // The target could not be watched: the ticks come, but no change ever
    // shows.
    bool IsDeadWatch() const { return m_hChange == INVALID_HANDLE_VALUE; }

protected:
    // Sets a repeating timer whose ticks the program turns into passes;
    // returns its identifier.
    virtual UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) = 0;
    virtual void KillWatchTimer(UINT nIDEvent) = 0;

private:
    using Clock = std::chrono::steady_clock;

    // The result as a pass that could not use it left it.
    struct ResultSeen {
        bool bExists = false;
        CFileIdentity identity;
    };
    ResultSeen LookAtResult() const;

    CString m_strTargetPath;
    CString m_strResultPath;      // as chosen, for showing
    CString m_strResolvedResult;  // as it resolved when chosen: passes put copies nowhere else
    HANDLE m_hChange = nullptr;
    UINT m_nTimer = 0;
    CTime m_timeStart;
    CCollector m_collector;
    bool m_bPassOwed = false;
    bool m_bWaitingForResult = false;  // the last pass could not use the result directory
    ResultSeen m_resultSeen;
    int m_nPollSeconds = -1;
    Clock::time_point m_nextPoll;
};
