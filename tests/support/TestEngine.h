// The watch engine with a test's own tick timer: the test delivers ticks by
// calling OnTimer, and sees which timers the engine set and killed.
#pragma once

#include <set>
#include <vector>

#include "CException.h"
#include "TempTree.h"
#include "WatchEngine.h"

class TestEngine : public CWatchEngine {
public:
    ~TestEngine() override {
        if (m_hChange != nullptr) StopWatch();
    }

    bool TimerRunning() const { return running.count(WATCH_TIMER_ID) != 0; }
    void Tick() { OnTimer(WATCH_TIMER_ID); }

    std::set<UINT> running;
    std::vector<UINT> periods;
    int timersSet = 0;
    int timersKilled = 0;

protected:
    UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) override {
        running.insert(nIDEvent);
        periods.push_back(nElapse);
        ++timersSet;
        return nIDEvent;
    }
    void KillWatchTimer(UINT nIDEvent) override {
        running.erase(nIDEvent);
        ++timersKilled;
    }
};

// Ticks until a pass raises a file error and returns it; when the deadline
// passes first, its cause is none.
inline CFileException TickUntilFileError(TestEngine& engine) {
    CFileException error;
    fixture::WaitUntil([&] { return error.m_cause != CFileException::none; },
                       [&] {
                           try {
                               engine.Tick();
                           } catch (const CFileException& e) {
                               error = e;
                           }
                       });
    return error;
}
