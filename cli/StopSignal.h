// SIGINT, SIGTERM and SIGHUP as a request to stop: the pass in hand ends
// after its current file, and a wait between ticks ends at once.
#pragma once

#include <chrono>

class CStopSignal {
public:
    // Installs the handlers; the previous ones come back on destruction.
    // Only one may exist at a time.
    CStopSignal();
    ~CStopSignal();
    CStopSignal(const CStopSignal&) = delete;
    CStopSignal& operator=(const CStopSignal&) = delete;

    // True once a stop signal has arrived. Costs no system call, so a pass
    // may ask before every file.
    bool IsRequested() const;
    // Waits until deadline or until a stop signal arrives, whichever is
    // first; true when a stop was requested.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
};
