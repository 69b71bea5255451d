// The watch of the command line: the Linux programs' watch, armed so that a
// stop signal ends the arm, with its ticks kept by the command's own loop.
#pragma once

#include "LinuxWatch.h"
#include "PassReport.h"
#include "StateJournal.h"
#include "StopSignals.h"
#include "WatchNotices.h"

class CCollectWatch : public LinuxWatch {
public:
    CCollectWatch(int64_t referenceTime, StopSignals& stop, CPassReport& report)
        : LinuxWatch(referenceTime), m_stop(stop), m_report(report) {}

    // --poll: SetPollInterval, remembered for what the watch says of it.
    void SetPollOption(int seconds) {
        m_wholeTreePolled = seconds > 0;
        SetPollInterval(seconds);
    }
    // Arms the tree watch on the target and starts the watch. A stop signal
    // ends the arm: then ECANCELED, and no watch. Otherwise 0, or why the
    // target cannot be watched (the watch then runs dead).
    int Arm();
    // Keeps the watch's state in file (StateJournal.h) from now on: writes
    // it whole now, then after every pass that changed it what changed,
    // durable before the pass is reported, and when the ticks end; a
    // failure to write it is said once until it succeeds again. 0, or the
    // system's error number of the first write.
    int KeepStateIn(const std::string& file);
    // Writes what changed in the state now; 0 or the system's error number.
    int KeepState();
    // Whether the last write of the state failed.
    bool IsStateUnkept() const { return m_stateError != 0; }

    // One pass now, over the watch's directories, reported.
    PassOutcome RunPassNow();
    // Delivers ticks until a stop is requested (a stop signal, or an output
    // that failed), each reported, and says how the watch sees the tree when
    // that changes. With firstAtOnce the first tick comes at once instead of
    // a period from now.
    void RunTicks(bool firstAtOnce);

private:
    void TellSight();

    StopSignals& m_stop;
    CPassReport& m_report;
    CWatchNotices m_notices;
    bool m_wholeTreePolled = false;
    std::string m_stateFile;
    StateJournal m_journal;
    int m_stateError = 0;  // of the last write of the state, said once
};
