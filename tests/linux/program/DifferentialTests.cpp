// The rule that lets the collector skip work: after every pass, every name
// that a fresh full pass with the same reference time and exclusions would
// write into an empty directory holds exactly the bytes (and mode) that pass
// leaves; the names it would not write are ones the user put there or keeps
// (a read-only copy, a directory, a link), or copies of files since gone.
// Shown on a few hundred random operations on a real tree and on the
// result (RandomTree.h), each followed by a pass of the watch as the
// programs' event loops drive it (the scheduler's change sets and the
// collector's index), against a fresh collector after each; and the fresh
// pass against the rules worked out from the tree alone. The operations
// include the ones where a watch's events say least: directories moved in,
// out and within, whole subtrees deleted, names replaced, files of one name
// at different and equal times, files held open by their writers across
// passes (whose names a pass may leave as they were until the writer
// closes them, or has been quiet for the file settle), a queue overflow, a
// mount and an unmount below the root, the root moved away and made again,
// a restart from the state file with changes made while no watch ran, and,
// in a user namespace of its own, a watch limit met. The test runs as an
// unprivileged user, so that a file made unreadable is unreadable. The
// command's own full pass is held to the same rules on the same kind of
// trees in tests/cli.
//
// A failure prints the seed, every operation up to it and what differed;
// QM_DIFFERENTIAL_SEED runs that seed again, QM_DIFFERENTIAL_RUNS runs that
// many seeds from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Collector.h"
#include "PassRunner.h"
#include "PassScheduler.h"
#include "Privileges.h"
#include "RandomTree.h"
#include "StateFile.h"
#include "TemporaryFile.h"
#include "UserNamespace.h"

namespace {

using fixture::Snapshot;
using fixture::SnapshotOf;

// The names of result a pass may not write: anything but a regular file
// with a write bit, as a full pass could not open it either.
std::set<std::string> KeptIn(const std::string& result) {
    std::set<std::string> kept;
    for (const std::string& name : fixture::ListNames(result)) {
        struct stat st;
        if (lstat((result + "/" + name).c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) kept.insert(name);
    }
    return kept;
}

// "" when every name of fresh holds in ours what it holds in fresh, but
// for the names kept and those of files still being written.
std::string Compare(const Snapshot& ours, const Snapshot& fresh, const std::set<std::string>& kept,
                    const std::set<std::string>& beingWritten) {
    for (const auto& [name, content] : fresh) {
        if (kept.count(name) || beingWritten.count(name.substr(name.find_last_of('/') + 1))) continue;
        const auto it = ours.find(name);
        if (it == ours.end()) return name + " is missing";
        if (it->second != content)
            return name + " holds \"" + it->second.substr(0, 60) + "\", not \"" + content.substr(0, 60) + "\"";
    }
    for (const auto& entry : ours)
        if (IsTemporaryFileName(entry.first.c_str())) return "a temporary copy is left: " + entry.first;
    return "";
}

// The watch of the programs as their event loops drive it, on a clock of
// the test's own that moves a second at each operation, so that a file held
// open for a few operations is quiet for its settle: the scheduler reads
// the events and holds back the files still being written, and the test
// makes a pass after each change whether or not one is due.
class PassingWatch {
public:
    using Clock = PassScheduler::Clock;

    explicit PassingWatch(int64_t since) : m_scheduler(since) {
        WatchTiming timing;
        timing.fileSettle = std::chrono::seconds(5);
        timing.longestHold = std::chrono::seconds(12);
        m_scheduler.SetTiming(timing);
    }

    // Starts as a program starts, from its state when one is kept.
    bool Start(const std::string& target, const std::string& result, const Exclusions& exclusions,
               const SavedWatch* kept) {
        m_scheduler.SetExclusions(exclusions);
        if (!m_scheduler.ChooseTarget(target) || !m_scheduler.ChooseResult(result)) return false;
        if (kept != nullptr) m_runner.RestoreState(*kept, m_scheduler.ReferenceTime());
        std::unique_ptr<TreeWatch> tree;
        PassScheduler::ArmTreeWatch(m_scheduler.ResolvedTargetPath(), exclusions, nullptr, tree);
        if (!tree) return false;
        m_scheduler.WatchWith(std::move(tree), m_now);
        return true;
    }

    PassOutcome PassNow(std::set<EverythingReason>& reasons) {
        m_now += std::chrono::seconds(1);
        m_scheduler.Poll(m_now);
        m_scheduler.IsPassDue(m_now);
        ScheduledPass pass = m_scheduler.MakePass(m_now);
        if (pass.request.changes) reasons.insert(pass.request.changes->Everything());
        FinishedPass finished = m_runner.Run(std::move(pass), nullptr);
        const PassOutcome outcome = finished.outcome;
        m_scheduler.PassEnded(std::move(finished), m_now);
        return outcome;
    }

    SavedWatch StateToKeep() const {
        return m_runner.StateToKeep(m_scheduler.ResolvedTargetPath(), m_scheduler.ResolvedResultPath(),
                                    m_scheduler.ReferenceTime());
    }
    const Collector& GetCollector() const { return m_runner.GetCollector(); }

private:
    PassScheduler m_scheduler;
    PassRunner m_runner;
    Clock::time_point m_now = Clock::now();
};

// What the tree and the collector hold of the name a difference is about,
// to tell a fault of the index from one of the copy.
std::string Explain(const std::string& difference, const std::string& target, const Collector& collector,
                    int64_t since) {
    const std::string name = difference.substr(0, difference.find(' '));
    std::ostringstream out;
    out << "\nin the tree:";
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& dir,
                                                                           const std::string& prefix) {
        for (const std::string& entry : fixture::ListNames(dir)) {
            const std::string path = dir + "/" + entry;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                walk(path, prefix + entry + "/");
            else if (entry == name)
                out << "\n  " << prefix << entry << " size " << st.st_size << " written " << st.st_mtim.tv_sec << "."
                    << st.st_mtim.tv_nsec << " mode " << std::oct << (st.st_mode & 07777) << std::dec
                    << (S_ISLNK(st.st_mode) ? " (link)" : "")
                    << (static_cast<int64_t>(st.st_mtim.tv_sec) * fixture::kSecond + st.st_mtim.tv_nsec >= since
                            ? ""
                            : " (before the reference)");
        }
    };
    walk(target, "");
    out << "\nin the index:";
    if (const auto* candidates = collector.Index().CandidatesOf(name))
        for (const Candidate& c : *candidates)
            out << "\n  " << RelativeOf(c, name) << " size " << c.state.size << " written " << c.state.modified;
    const auto record = collector.Records().find(name);
    if (record != collector.Records().end())
        out << "\nrecord: " << record->second.sourceRelative << " size " << record->second.source.size << " written "
            << record->second.source.modified << (record->second.trusted ? " trusted" : " not trusted");
    return out.str();
}

struct Scenario {
    unsigned seed;
    fixture::RandomTreeOptions options;
    fixture::InotifyLimits limits;  // a user namespace of its own when not inherited
    std::set<EverythingReason> mustMeet;
};

int RunOnce(const Scenario& run) {
    fixture::TempTree tree;
    // All in a directory of the unprivileged user's, who moves the root.
    const std::string box = tree.Path("box");
    const std::string target = box + "/target", ours = box + "/ours", fresh = box + "/fresh",
                      outside = box + "/outside";
    for (const std::string& d : {box, target, ours, fresh, outside}) {
        fixture::MakeDir(d);
        chown(d.c_str(), fixture::kNobody, fixture::kNobody);
    }
    chmod(tree.Root().c_str(), 0755);
    constexpr int kOperations = 300;
    constexpr int kRestartAt = 175;
    constexpr int kChangesWhileDown = 6;
    const std::string stateFile = box + "/watch.state";

    auto body = [&] {
        const int64_t since = fixture::NowNanoseconds() - 100 * fixture::kSecond + 123456789;
        Exclusions exclusions;
        if (run.options.exclusions)
            for (const std::string& pattern : fixture::kRandomTreeExclusions) exclusions.Add(pattern);
        fixture::RandomTree random(target, ours, outside, since, run.seed, run.options);
        // A watch as a program starts it, from its state when one is kept.
        auto start = [&](const SavedWatch* kept) {
            auto watch = std::make_unique<PassingWatch>(since);
            if (!watch->Start(target, ours, exclusions, kept)) watch.reset();
            return watch;
        };
        std::unique_ptr<PassingWatch> watch = start(nullptr);
        if (!watch) return 2;
        std::set<EverythingReason> reasons;
        std::vector<std::string> history;
        auto fail = [&](const std::string& why) {
            std::fprintf(stderr, "seed %u, after:\n", run.seed);
            for (const std::string& step : history) std::fprintf(stderr, "  %s\n", step.c_str());
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        };
        for (int i = 1; i <= kOperations; ++i) try {
                const std::set<std::string> keptBefore = KeptIn(ours);
                if (i == kRestartAt) {
                    // The watch stops with its state kept, the tree and the
                    // result change while none runs, and a new watch goes
                    // on from the state file.
                    if (const int error = SaveWatchState(stateFile, watch->StateToKeep()))
                        return fail("the state was not kept: " + std::to_string(error));
                    watch.reset();
                    history.push_back("stop, keeping the state");
                    for (int down = 0; down < kChangesWhileDown; ++down) history.push_back(random.Change());
                    SavedWatch kept;
                    std::string problem;
                    if (const int error = LoadWatchState(stateFile, kept, problem))
                        return fail("the state was not read back: " + std::to_string(error) + " " + problem);
                    if (kept.since != since) return fail("the state holds another reference time");
                    watch = start(&kept);
                    if (!watch) return fail("no watch started from the kept state");
                    history.push_back("start from the kept state");
                } else if (i == 100) {
                    history.push_back(random.Flood());
                } else if (run.options.mounts && i == 150) {
                    history.push_back(random.Mount());
                } else if (run.options.mounts && i == 200) {
                    history.push_back(random.Unmount());
                } else if (i == 250) {
                    history.push_back(random.MoveRoot());
                } else {
                    history.push_back(random.Change());
                }
                const Snapshot treeBefore = SnapshotOf(target);
                const PassOutcome outcome = watch->PassNow(reasons);
                if (const char* trace = std::getenv("QM_DIFFERENTIAL_TRACE"))
                    std::fprintf(stderr, "%d %s%s\n", i, history.back().c_str(),
                                 Explain(std::string(trace) + " ", target, watch->GetCollector(), since).c_str());
                if (outcome.ending != PassOutcome::completed) {
                    std::string why = "the pass did not complete";
                    for (const PassError& error : outcome.errors)
                        why += ": " + error.path + " " + std::to_string(error.error);
                    return fail(why);
                }
                if (SnapshotOf(target) != treeBefore) return fail("the pass changed the tree");

                fixture::EmptyDirectory(fresh);
                Collector once;
                PassRequest freshRequest = WholeTreePass(target, fixture::Resolved(fresh), since);
                freshRequest.exclusions = exclusions;
                if (once.Run(freshRequest).ending != PassOutcome::completed)
                    return fail("the fresh pass did not complete");
                const Snapshot expected = SnapshotOf(fresh);
                const fixture::RuledPass rules = fixture::WhatTheRulesLeave(target, since, run.options.exclusions);
                if (const std::string wrong = fixture::FirstDifference(expected, rules.collected); !wrong.empty())
                    return fail("a fresh pass broke the rules: " + wrong +
                                Explain(wrong, target, watch->GetCollector(), since));
                std::set<std::string> kept = KeptIn(ours);
                kept.insert(keptBefore.begin(), keptBefore.end());
                const std::string difference = Compare(SnapshotOf(ours), expected, kept, random.NamesBeingWritten());
                if (!difference.empty())
                    return fail(difference + Explain(difference, target, watch->GetCollector(), since));
            } catch (const std::exception& e) {
                return fail(std::string("the test's own step failed: ") + e.what());
            }
        for (EverythingReason reason : run.mustMeet)
            if (!reasons.count(reason)) return fail(std::string("no pass met \"") + ReasonName(reason) + "\"");
        return 0;
    };
    if (run.limits.watches != fixture::InotifyLimits::kInherited)
        return fixture::RunInUserNamespace(run.limits, [&] { return fixture::RunUnprivileged(body); });
    return run.options.mounts ? fixture::RunUnprivilegedMounting(body) : fixture::RunUnprivileged(body);
}

void RunSeeds(Scenario run) {
    const unsigned first = fixture::FirstDifferentialSeed();
    for (int k = 0; k < fixture::DifferentialRuns(); ++k) {
        run.seed = first + static_cast<unsigned>(k);
        ASSERT_EQ(RunOnce(run), 0) << "seed " << run.seed;
    }
}

TEST(Differential, EveryPassOfTheWatchLeavesWhatAFreshFullPassWould) {
    Scenario run;
    run.options.mounts = true;
    run.mustMeet = {EverythingReason::overflow, EverythingReason::mountChanged, EverythingReason::rootChanged};
    RunSeeds(run);
}

TEST(Differential, WithPartsOfTheTreeLeftOut) {
    Scenario run;
    run.options.exclusions = true;
    run.mustMeet = {EverythingReason::overflow, EverythingReason::rootChanged};
    RunSeeds(run);
}

// Four watches for a tree of more directories: every pass meets the limit.
TEST(Differential, UnderAnExhaustedWatchLimit) {
    QM_SKIP_UNDER_THREAD_SANITIZER();
    Scenario run;
    run.limits = fixture::InotifyLimits::Watches(4);
    run.mustMeet = {EverythingReason::limit};
    RunSeeds(run);
}

}  // namespace
