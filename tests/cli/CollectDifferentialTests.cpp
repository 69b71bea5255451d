// quillmere-collect --once is a fresh full pass: on a real tree changed at
// random (RandomTree.h) by an unprivileged user, the command, run every so
// often into an empty directory, leaves there exactly what the collection
// rules say of the tree as it is, and its status says whether it met
// something it could not read. Once with a mount and an unmount below the
// root, once with parts of the tree left out by --exclude.
//
// A failure prints the seed and every change up to it; QM_DIFFERENTIAL_SEED
// runs that seed again, QM_DIFFERENTIAL_RUNS runs that many seeds from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "Privileges.h"
#include "RandomTree.h"
#include "SysFixture.h"
#include "TempTree.h"

namespace {

struct Scenario {
    unsigned seed = 0;
    fixture::RandomTreeOptions options;
};

int RunOnce(const Scenario& run) {
    fixture::TempTree tree;
    // All in a directory of the unprivileged user's, who moves the root.
    const std::string box = tree.Path("box");
    const std::string target = box + "/target", collected = box + "/collected", outside = box + "/outside";
    for (const std::string& d : {box, target, collected, outside}) {
        fixture::MakeDir(d);
        chown(d.c_str(), fixture::kNobody, fixture::kNobody);
    }
    chmod(tree.Root().c_str(), 0755);
    const std::string command = fixture::CopyOfTheCommand(tree.Root());
    constexpr int kChanges = 300;
    constexpr int kCommandEvery = 50;

    auto body = [&] {
        const int64_t since = fixture::NowNanoseconds() - 100 * fixture::kSecond + 123456789;
        char at[64];
        std::snprintf(at, sizeof at, "--since=@%lld.%09lld", static_cast<long long>(since / fixture::kSecond),
                      static_cast<long long>(since % fixture::kSecond));
        std::vector<std::string> args = {"--once", "--quiet", at};
        if (run.options.exclusions)
            for (const std::string& pattern : fixture::kRandomTreeExclusions)
                args.insert(args.end(), {"--exclude", pattern});
        args.insert(args.end(), {target, collected});
        fixture::ProcessSetup setup;
        setup.program = command;

        fixture::RandomTree random(target, collected, outside, since, run.seed, run.options);
        std::vector<std::string> history;
        auto fail = [&](const std::string& why) {
            std::fprintf(stderr, "seed %u, after:\n", run.seed);
            for (const std::string& step : history) std::fprintf(stderr, "  %s\n", step.c_str());
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        };
        for (int i = 1; i <= kChanges; ++i) try {
                if (run.options.mounts && i == 150) {
                    history.push_back(random.Mount());
                } else if (run.options.mounts && i == 200) {
                    history.push_back(random.Unmount());
                } else if (i == 250) {
                    history.push_back(random.MoveRoot());
                } else {
                    history.push_back(random.Change());
                }
                if (i % kCommandEvery != 0) continue;
                fixture::EmptyDirectory(collected);
                const fixture::CollectRun collect = fixture::RunCollect(args, setup);
                const fixture::RuledPass rules = fixture::WhatTheRulesLeave(target, since, run.options.exclusions);
                // What it could not read it names, and fails for.
                if (collect.status != (rules.unreadable ? 1 : 0))
                    return fail("quillmere-collect --once: status " + std::to_string(collect.status) + ": " +
                                collect.err);
                if (const std::string wrong = fixture::FirstDifference(fixture::SnapshotOf(collected), rules.collected);
                    !wrong.empty())
                    return fail("quillmere-collect --once left another result: " + wrong);
            } catch (const std::exception& e) {
                return fail(std::string("the test's own step failed: ") + e.what());
            }
        return 0;
    };
    return run.options.mounts ? fixture::RunUnprivilegedMounting(body) : fixture::RunUnprivileged(body);
}

void RunSeeds(Scenario run) {
    const unsigned first = fixture::FirstDifferentialSeed();
    for (int k = 0; k < fixture::DifferentialRuns(); ++k) {
        run.seed = first + static_cast<unsigned>(k);
        ASSERT_EQ(RunOnce(run), 0) << "seed " << run.seed;
    }
}

TEST(CollectDifferential, OnceLeavesWhatTheRulesSayOfTheTree) {
    Scenario run;
    run.options.mounts = true;
    RunSeeds(run);
}

TEST(CollectDifferential, OnceWithExcludeLeavesWhatTheRulesSayOfTheTreeLessWhatItLeavesOut) {
    Scenario run;
    run.options.exclusions = true;
    RunSeeds(run);
}

}  // namespace
