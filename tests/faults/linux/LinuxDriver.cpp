// The fault suite's driver for the watch that the two Linux programs share:
// armed as the command line arms it and ticked as the programs tick it
// (poll, pass when due, outcome back). What a pass gives back, its errors
// and what it names as unreadable, is what the programs report.
#include <memory>
#include <string>
#include <vector>

#include "ErrorCause.h"
#include "FaultDriver.h"
#include "FileClock.h"
#include "Nanoseconds.h"
#include "SingleThreadWatch.h"
#include "TempTree.h"
#include "WatchTexts.h"

namespace faults {

namespace {

// A pass's progress that runs the test's step once the pass has listed.
class ListingProgress : public PassProgress {
public:
    explicit ListingProgress(std::function<void()> onListed) : m_onListed(std::move(onListed)) {}
    void OnListed(int, uint64_t) override { m_onListed(); }

private:
    std::function<void()> m_onListed;
};

Ending EndingOf(PassOutcome::Ending ending) {
    switch (ending) {
    case PassOutcome::noResult:
        return Ending::noResult;
    case PassOutcome::resultRefused:
        return Ending::resultRefused;
    case PassOutcome::targetRefused:
        return Ending::targetRefused;
    case PassOutcome::failed:
        return Ending::failed;
    case PassOutcome::completed:
    case PassOutcome::stopped:
        break;
    }
    return Ending::completed;
}

class LinuxCoreWatch : public Watch {
public:
    explicit LinuxCoreWatch(int64_t since) : m_watch(since) {}

    // As the command line does: the target, then the result, then the arm.
    Armed Arm(const std::string& target, const std::string& result) override {
        if (!m_watch.ChooseTarget(target)) return Armed::targetRefused;
        if (!m_watch.ChooseResult(result)) return Armed::resultRefused;
        m_watch.Rearm();
        return m_watch.IsDeadWatch() ? Armed::dead : Armed::armed;
    }

    bool Tick() override {
        PassOutcome outcome;
        if (!m_watch.Tick(&m_progress, outcome)) return false;
        m_endings.push_back(EndingOf(outcome.ending));
        for (const PassError& error : outcome.errors)
            m_reports.push_back({error.error, CauseOf(error.error), error.path, PassErrorText(error)});
        for (const PassError& file : outcome.unreadable)
            if (!file.repeated) m_unreadable.push_back(file.path);
        return true;
    }

    bool TickUntilQuiet() override {
        return fixture::WaitUntil([&] { return !Tick() && !m_watch.HasChangesWaiting(); }, {});
    }

    // The poll of a tree whose changes the system cannot tell, at the
    // shortest interval, for one pass.
    bool PassOverWholeTree() override {
        m_watch.SetPollInterval(1);
        const size_t passes = m_endings.size();
        const bool ran =
            fixture::WaitUntil([&] { return m_endings.size() > passes; }, [&] { Tick(); }, std::chrono::seconds(20));
        m_watch.SetPollInterval(0);
        return ran;
    }

    std::vector<std::string> FilesKnown() override {
        const TreeIndex& index = m_watch.GetCollector().Index();
        std::vector<std::string> files;
        for (const std::string& name : index.Names())
            if (const CandidateList* candidates = index.CandidatesOf(name))
                for (const Candidate& candidate : *candidates) files.push_back(RelativeOf(candidate, name));
        return files;
    }
    std::optional<size_t> DirectoriesIndexed() const override { return m_watch.GetCollector().Index().Directories(); }
    std::string ResolvedTarget() const override { return m_watch.ResolvedTargetPath(); }
    WatchLimit Limit(int* error) const override { return m_watch.Limit(error); }

private:
    SingleThreadWatch m_watch;
    ListingProgress m_progress{[this] { RunStepAfterListing(); }};
};

class LinuxDriver : public Driver {
public:
    const char* Program() const override { return "the Linux watch and collector (quillmere, quillmere-collect)"; }
    const Rules& GetRules() const override {
        static const Rules rules = [] {
            Rules r;
            r.copiesFilesOfFourGibibytes = true;
            r.watchesTheResult = true;
            r.holdsTheChosenTarget = true;
            r.comparesDirectoriesByIdentity = true;
            r.namesUnreadableFiles = true;
            return r;
        }();
        return rules;
    }
    std::unique_ptr<Watch> NewWatch() const override { return std::make_unique<LinuxCoreWatch>(m_since); }

private:
    const int64_t m_since = FileTimeNow() - 100 * kSecond;
};

}  // namespace

std::unique_ptr<Driver> MakeDriver() { return std::make_unique<LinuxDriver>(); }

}  // namespace faults
