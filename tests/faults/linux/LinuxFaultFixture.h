// The Linux fault suite's fixture: the watch that the two Linux programs
// share, armed on a temporary tree and ticked as they tick it (poll, pass
// when due, outcome back), with a step of the test's own between a pass's
// listing and its copies, and a count of what was collected. The errors a
// pass gives back, and what it names as unreadable, are what the programs
// report: the fixture keeps them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CollectorFixture.h"
#include "FaultTable.h"
#include "FileClock.h"
#include "LinuxWatch.h"
#include "TempTree.h"

namespace faults {

// A pass's progress with one step of the test's, run once, when the next
// pass that lists has listed and before it copies.
class ListingHook : public PassProgress {
public:
    std::function<void()> afterListing;
    void OnListed(int, uint64_t) override {
        if (!afterListing) return;
        auto hook = std::move(afterListing);
        afterListing = nullptr;
        hook();
    }
};

// The watch, with how each of its passes ended.
class FaultWatch : public LinuxWatch {
public:
    using LinuxWatch::LinuxWatch;
    PassOutcome RunPass(const PassRequest& request, PassProgress* progress) override {
        PassOutcome outcome = LinuxWatch::RunPass(request, progress);
        endings.push_back(outcome.ending);
        return outcome;
    }
    bool Ended(PassOutcome::Ending ending) const {
        return std::find(endings.begin(), endings.end(), ending) != endings.end();
    }

    std::vector<PassOutcome::Ending> endings;
};

// A tree with a target and a result directory and the watch on them, its
// reference time 100 s back, so files written now count.
class LinuxFaults : public FaultCase {
protected:
    const char* Program() const override { return "the Linux watch and collector (quillmere, quillmere-collect)"; }

    LinuxFaults() {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
    }

    // relative may hold '/' separators.
    std::string InTarget(const std::string& relative) const { return target + "/" + relative; }
    std::string InResult(const std::string& name) const { return result + "/" + name; }
    static std::string Base(const std::string& relative) { return relative.substr(relative.rfind('/') + 1); }

    // Chooses the target, then the result, as the command line does, and
    // arms the tree watch; false when a choice was refused or the watch is
    // dead. Without assertions, for watches run in a child.
    bool ArmWatch(FaultWatch& w) {
        if (!w.ProposeTargetDirectory(target) || !w.ProposeResultDirectory(result)) return false;
        w.RestartWatch();
        return !w.IsDeadWatch();
    }
    void Arm() { ASSERT_TRUE(ArmWatch(watch)); }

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

    // One tick of w, as the programs deliver it; true when a pass ran. The
    // pass's errors are what a program would report.
    bool TickOnce(FaultWatch& w) {
        PassOutcome outcome;
        if (!w.Tick(&hook, outcome)) return false;
        reports += static_cast<int>(outcome.errors.size());
        errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
        for (const PassError& file : outcome.unreadable)
            if (!file.repeated) unreadable.push_back(file.path);
        return true;
    }
    bool TickOnce() { return TickOnce(watch); }
    // Ticks until done, or the deadline passes; true when done.
    bool TickUntil(FaultWatch& w, const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return fixture::WaitUntil(
            done, [&] { TickOnce(w); }, deadline);
    }
    bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return TickUntil(watch, done, deadline);
    }
    bool TickUntilAllCollected(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        return TickUntil([&] { return AllCollected(); }, deadline);
    }
    // Ticks until a tick runs no pass and no change waits for one: what
    // the last changes made due has been done.
    bool TickUntilQuiet(FaultWatch& w) {
        return fixture::WaitUntil([&] { return !TickOnce(w) && !w.HasChangesWaiting(); }, {});
    }
    bool TickUntilQuiet() { return TickUntilQuiet(watch); }

    void Settle() {
        expected = static_cast<int>(wanted.size());
        collected = Collected();
    }

    fixture::TempTree tree;
    std::string target = tree.Path("target");
    std::string result = tree.Path("result");
    int64_t since = FileTimeNow() - 100 * fixture::kSecond;
    FaultWatch watch{since};
    ListingHook hook;
    std::map<std::string, std::string> wanted;  // bare name -> what its copy should hold
    int reports = 0;
    std::vector<PassError> errors;
    std::vector<std::string> unreadable;  // what the passes named as unreadable, each time they did
};

}  // namespace faults
