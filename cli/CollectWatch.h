// The watch of the command line: the engine's state and rules, with its tick
// timer kept by the command's own loop instead of a window.
#pragma once

#include <chrono>

#include "PassReport.h"
#include "StopSignal.h"
#include "WatchEngine.h"

class CCollectWatch : public CWatchEngine {
public:
    CCollectWatch(CStopSignal& stop, CPassReport& report) : m_stop(stop), m_report(report) {}

    // One collection pass over the watch's paths, reported; false when it
    // raised a file or memory error (which the report has shown).
    bool RunPass();
    // Delivers the timer's ticks until the timer is killed or a stop is
    // requested. With bPassFirst the first tick comes at once and runs a pass
    // whether or not anything changed.
    void RunTicks(bool bPassFirst);
    // One tick, as the dialog's: the poll, and for a signal the pass and the
    // re-arm; a pass that raised is not followed by the re-arm, so the next
    // tick passes again.
    void Tick(UINT nIDEvent);

protected:
    UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) override;
    void KillWatchTimer(UINT nIDEvent) override;

private:
    CStopSignal& m_stop;
    CPassReport& m_report;
    bool m_bTimerSet = false;
    UINT m_nTimerEvent = 0;
    std::chrono::milliseconds m_period{0};
    bool m_bPassPending = false;  // a pass is owed without a signal
};
