// SIGINT, SIGTERM and SIGHUP as a request to stop, for a program that ends
// by itself (a pass stops soon, with every copy whole) instead of being cut
// off by the signal. The request is a flag that costs no system call to ask,
// and a descriptor that becomes readable when it is made, so that a wait or
// an event loop wakes at once.
#pragma once

#include <atomic>
#include <chrono>

class StopSignals {
public:
    // Installs the handlers; the previous ones come back on destruction. A
    // SIGHUP that was ignored when the program started (nohup) stays
    // ignored. Only one may exist at a time; throws std::runtime_error when
    // the wake descriptor cannot be made.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once a stop signal has arrived; it stays true.
    bool IsRequested() const;
    // The same as a flag, for a loop that asks one (a tree watch's arm).
    static const std::atomic<bool>* Flag();
    // Readable after a stop signal until DrainWakeups; for poll() or an
    // event loop's notifier. Non-blocking, closed on exec.
    int WakeDescriptor() const;
    void DrainWakeups();
    // Waits until deadline or until a stop signal arrives, whichever is
    // first; true when a stop was requested.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
};
