// The stop signals' request as a flag for a loop of the engine that asks a
// std::atomic<bool> (the tree watch's arm): StopSignals keeps its own flag
// to itself, so a thread of this object waits on its wake descriptor and
// sets this one, for as long as the object lives.
#pragma once

#include <atomic>
#include <thread>

#include "StopSignals.h"

class CStopFlag {
public:
    // Throws std::system_error when the thread or its pipe cannot be made.
    explicit CStopFlag(const StopSignals& stop);
    ~CStopFlag();
    CStopFlag(const CStopFlag&) = delete;
    CStopFlag& operator=(const CStopFlag&) = delete;

    // True once a stop signal has arrived.
    const std::atomic<bool>* Get() const { return &m_flag; }

private:
    void Wait(const StopSignals& stop);

    std::atomic<bool> m_flag{false};
    int m_end[2] = {-1, -1};  // written to when the object goes
    std::thread m_thread;
};
