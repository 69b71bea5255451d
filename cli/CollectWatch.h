// The watch of the command line: the Linux programs' watch, with its tick
// timer kept by the command's own loop instead of a window.
#pragma once

#include <chrono>

#include "LinuxWatch.h"
#include "PassReport.h"
#include "StopSignals.h"
#include "WatchNotices.h"

class CCollectWatch : public CLinuxWatch {
public:
    CCollectWatch(const CTime& timeStart, CStopSignals& stop, CPassReport& report)
        : CLinuxWatch(timeStart), m_stop(stop), m_report(report) {}
    ~CCollectWatch() override;

    // --poll: SetPollInterval, remembered for what the watch says of it.
    void SetPollOption(int nSeconds) {
        m_bWholeTreePolled = nSeconds > 0;
        SetPollInterval(nSeconds);
    }
    // One pass now, over the watch's directories, reported.
    PassOutcome RunPassNow();
    // Delivers the timer's ticks until the timer is killed or a stop is
    // requested (a stop signal, or an output that failed), each reported,
    // and says how the watch sees the tree when that changes. With
    // bFirstAtOnce the first tick comes at once instead of a period from now.
    void RunTicks(bool bFirstAtOnce);

protected:
    UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) override;
    void KillWatchTimer(UINT nIDEvent) override;

private:
    void TellSight();

    CStopSignals& m_stop;
    CPassReport& m_report;
    CWatchNotices m_notices;
    bool m_bWholeTreePolled = false;
    bool m_bTimerSet = false;
    UINT m_nTimerEvent = 0;
    std::chrono::milliseconds m_period{0};
};
