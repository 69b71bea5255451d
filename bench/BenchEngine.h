// The watch engine as the benchmarks drive it: the tick timer is ours to
// call (OnTimer is invoked directly), and the scan can be replaced by a fixed
// list so that the copy is timed on its own, or observed so that a signalled
// poll can be time-stamped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "WatchEngine.h"

class BenchEngine : public CWatchEngine {
public:
    ~BenchEngine() override {
        if (m_hChange != nullptr && m_hChange != INVALID_HANDLE_VALUE) StopWatch();
    }

    // Called at the start of every scan, that is once per collection pass.
    std::function<void()> onScan;
    // When set, a pass lists exactly these paths instead of walking a tree.
    const std::vector<std::string>* fixedList = nullptr;
    // When false, a pass lists nothing (the poll and the pass's start alone).
    bool walk = true;

    // The walk calls itself for each subdirectory through this override, so
    // only the outermost call stands for the pass.
    void FindChangedFiles(const CString& directory, const CTime& since, CStringList& list) override {
        if (m_nDepth > 0) return CWatchEngine::FindChangedFiles(directory, since, list);
        if (onScan) onScan();
        if (fixedList) {
            for (const std::string& path : *fixedList) list.AddTail(path.c_str());
            return;
        }
        if (!walk) return;
        struct Depth {
            int& n;
            explicit Depth(int& d) : n(d) { ++n; }
            ~Depth() { --n; }
        } depth(m_nDepth);
        CWatchEngine::FindChangedFiles(directory, since, list);
    }

protected:
    int m_nDepth = 0;
    UINT SetWatchTimer(UINT nIDEvent, UINT) override { return nIDEvent; }
    void KillWatchTimer(UINT) override {}
};
