// The fault suite's fixture: a watched tree whose engine can be hooked
// between the scan and the copies, with a count of what was collected.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "CException.h"
#include "FaultTable.h"
#include "TempTree.h"
#include "TestEngine.h"
#include "WatchedTree.h"

namespace faults {

// The engine, with a hook that runs between the scan and the copies.
class HookedEngine : public TestEngine {
public:
    std::function<void(CStringList&)> afterScan;
    void FindChangedFiles(const CString& directory, const CTime& since, CStringList& list) override {
        TestEngine::FindChangedFiles(directory, since, list);
        if (afterScan && directory == m_strTargetPath) {
            auto hook = std::move(afterScan);
            afterScan = nullptr;
            hook(list);
        }
    }
};

class Faults : public faults::FaultCase, public WatchedTree<HookedEngine> {
protected:
    // Writes relative (made of directories that exist) with its own name as
    // content, and remembers it as collectable.
    void Write(const std::string& relative) {
        fixture::WriteFile(InTarget(relative), Base(relative));
        wanted.insert(Base(relative));
    }
    static std::string Base(const std::string& relative) { return relative.substr(relative.rfind('/') + 1); }
    // Files in the result whose content is their own name.
    int Collected() {
        int n = 0;
        for (const std::string& name : wanted)
            if (fixture::Exists(fixture::Join(result, name)) && fixture::ReadFile(fixture::Join(result, name)) == name)
                ++n;
        return n;
    }
    // Ticks until every wanted file is collected; errors that a pass raises
    // are reported as the dialog would and ticking goes on.
    bool TickUntilAllCollected(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return fixture::WaitUntil([&] { return Collected() == static_cast<int>(wanted.size()); },
                                  [&] {
                                      try {
                                          engine.Tick();
                                      } catch (const CException& e) {
                                          ++reports;
                                      }
                                  },
                                  deadline);
    }
    void Settle() {
        expected = static_cast<int>(wanted.size());
        collected = Collected();
    }
    std::set<std::string> wanted;
    int reports = 0;
};

}  // namespace faults
