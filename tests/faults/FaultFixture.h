// The fault suite's fixture: a temporary tree with a target and a result
// directory, the program under test with a watch on them (FaultDriver.h),
// and a count of what was collected.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "FaultDriver.h"
#include "FaultTable.h"
#include "TempTree.h"

namespace faults {

class Faults : public FaultCase {
protected:
    Faults() {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
    }
    const char* Program() const override { return driver->Program(); }

    // relative may hold '/' separators.
    std::string InTarget(const std::string& relative) const { return target + "/" + relative; }
    std::string InResult(const std::string& name) const { return result + "/" + name; }
    static std::string Base(const std::string& relative) { return relative.substr(relative.rfind('/') + 1); }

    // Arms w on the fixture's directories; false when a choice was refused
    // or the watch is dead. Without assertions, for watches run in a child.
    bool ArmWatch(Watch& w) { return w.Arm(target, result) == Armed::armed; }
    void Arm() { ASSERT_TRUE(ArmWatch(*watch)); }

    // Writes relative (made of directories that exist) with its own name as
    // content, or with content, and remembers it as collectable.
    void Write(const std::string& relative) { Write(relative, Base(relative)); }
    void Write(const std::string& relative, const std::string& content) {
        fixture::WriteFile(InTarget(relative), content);
        wanted[Base(relative)] = content;
    }
    // Wanted files whose copy in the result holds what they should.
    int Collected() const {
        int n = 0;
        for (const auto& [name, content] : wanted)
            if (fixture::Exists(InResult(name)) && fixture::ReadFile(InResult(name)) == content) ++n;
        return n;
    }
    bool AllCollected() const { return Collected() == static_cast<int>(wanted.size()); }

    // Ticks w until done, or the deadline passes; true when done.
    static bool TickUntil(Watch& w, const std::function<bool()>& done,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return fixture::WaitUntil(
            done, [&] { w.Tick(); }, deadline);
    }
    bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return TickUntil(*watch, done, deadline);
    }
    bool TickUntilAllCollected(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return TickUntil([&] { return AllCollected(); }, deadline);
    }
    bool TickOnce() { return watch->Tick(); }
    bool TickUntilQuiet() { return watch->TickUntilQuiet(); }
    int ReportCount() const { return static_cast<int>(watch->Reports().size()); }

    void Settle() {
        expected = static_cast<int>(wanted.size());
        collected = Collected();
    }

    std::unique_ptr<Driver> driver = MakeDriver();
    const Rules& rules = driver->GetRules();
    fixture::TempTree tree;
    std::string target = tree.Path("target");
    std::string result = tree.Path("result");
    std::unique_ptr<Watch> watch = driver->NewWatch();
    std::map<std::string, std::string> wanted;  // bare name -> what its copy should hold
};

}  // namespace faults
