// The watch of the command line: the Linux programs' watch, with its tick
// timer kept by the command's own loop instead of a window.
#pragma once

#include <chrono>

#include "LinuxWatch.h"
#include "PassReport.h"
#include "StopSignal.h"

class CCollectWatch : public CLinuxWatch {
public:
    CCollectWatch(const CTime& timeStart, CStopSignal& stop, CPassReport& report)
        : CLinuxWatch(timeStart), m_stop(stop), m_report(report) {}
    ~CCollectWatch() override;

    // One pass now, over the watch's directories, reported.
    PassOutcome RunPassNow();
    // Delivers the timer's ticks until the timer is killed or a stop is
    // requested, each reported. With bFirstAtOnce the first tick comes at
    // once instead of a period from now.
    void RunTicks(bool bFirstAtOnce);

protected:
    UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) override;
    void KillWatchTimer(UINT nIDEvent) override;

private:
    CStopSignal& m_stop;
    CPassReport& m_report;
    bool m_bTimerSet = false;
    UINT m_nTimerEvent = 0;
    std::chrono::milliseconds m_period{0};
};
