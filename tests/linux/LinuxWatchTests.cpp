// The Linux programs' watch: when a tick makes a pass due, what follows a
// pass of each ending, an owed pass, a result directory that comes into
// being later, and a tree that cannot be watched.
#include <gtest/gtest.h>

#include <optional>

#include "CollectorFixture.h"
#include "LinuxWatch.h"

namespace {

using fixture::CollectorTree;

// The watch with a timer the test looks at, and a pass the test may stand
// in for.
class CTestWatch : public LinuxWatch {
public:
    explicit CTestWatch(int64_t since) : LinuxWatch(since) {}

    PassOutcome RunPass(const PassRequest& request, PassProgress* pProgress) override {
        ++nPasses;
        if (standIn) return *standIn;
        return LinuxWatch::RunPass(request, pProgress);
    }
    // Polls until a pass is due, as ticks would.
    bool WaitUntilDue() {
        return fixture::WaitUntil([&] { return IsPassDue(); }, {});
    }
    // A whole tick; the outcome of its pass, if one ran.
    std::optional<PassOutcome> Tick() {
        PassOutcome outcome;
        if (!LinuxWatch::Tick(nullptr, outcome)) return std::nullopt;
        return outcome;
    }

    int nPasses = 0;
    std::optional<PassOutcome> standIn;
};

struct WatchedTree : CollectorTree {
    CTestWatch watch{since};
    void Arm() {
        ASSERT_TRUE(watch.ProposeTargetDirectory(target));
        ASSERT_TRUE(watch.ProposeResultDirectory(result));
        watch.RestartWatch();
        ASSERT_FALSE(watch.IsDeadWatch());
    }
};

TEST(LinuxWatch, TicksOnlyWithATargetAndPassesOnlyAfterAChange) {
    WatchedTree w;
    w.Write("before.txt", "written before the choice");
    EXPECT_FALSE(w.watch.IsPassDue());
    EXPECT_FALSE(w.watch.IsWatching());
    w.Arm();
    EXPECT_TRUE(w.watch.IsWatching());
    EXPECT_FALSE(w.watch.IsPassDue());

    w.Write("sub/new.txt", "new");
    ASSERT_TRUE(w.watch.WaitUntilDue());
    const auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->copied, 2);  // everything since the reference time
    EXPECT_EQ(w.Copy("before.txt"), "written before the choice");
    // Re-armed: nothing is due until the next change.
    EXPECT_FALSE(w.watch.Tick());
    w.watch.StopWatch();
    EXPECT_FALSE(w.watch.IsWatching());
    EXPECT_FALSE(w.watch.IsWatching());
}

TEST(LinuxWatch, APassThatFailedOrWasStoppedLeavesTheNextTickDue) {
    struct Case {
        PassOutcome::Ending ending;
        bool dueAfter;
    };
    const Case cases[] = {
        {PassOutcome::failed, true},     {PassOutcome::stopped, true},        {PassOutcome::completed, false},
        {PassOutcome::noResult, false},  {PassOutcome::resultRefused, false},
    };
    for (const Case& c : cases) {
        WatchedTree w;
        w.Arm();
        w.Write("x.txt", "x");
        ASSERT_TRUE(w.watch.WaitUntilDue());
        PassOutcome standIn;
        standIn.ending = c.ending;
        w.watch.standIn = standIn;
        ASSERT_TRUE(w.watch.Tick());
        EXPECT_EQ(w.watch.IsPassDue(), c.dueAfter) << c.ending;
        // Once a pass completes, the signal is taken.
        w.watch.standIn.reset();
        if (c.dueAfter) {
            ASSERT_TRUE(w.watch.Tick());
            EXPECT_EQ(w.Copy("x.txt"), "x");
            EXPECT_FALSE(w.watch.IsPassDue());
        }
    }
}

TEST(LinuxWatch, AnOwedPassIsDueOnceWithoutAChange) {
    WatchedTree w;
    w.Write("backlog.txt", "from before the start");
    w.Arm();
    w.watch.RequestPass();
    const auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(w.Copy("backlog.txt"), "from before the start");
    EXPECT_FALSE(w.watch.Tick());
}

TEST(LinuxWatch, AResultDirectoryThatComesIntoBeingMakesAPassDue) {
    WatchedTree w;
    fixture::RemoveTree(w.result);
    w.Write("backlog.txt", "waits for the result");
    w.Arm();
    w.watch.RequestPass();
    auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::noResult);
    // Nothing due while it stays missing, and no scan meanwhile.
    const int passes = w.watch.nPasses;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.watch.Tick());
    EXPECT_EQ(w.watch.nPasses, passes);

    fixture::MakeDir(w.result);
    outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::completed);
    EXPECT_EQ(w.Copy("backlog.txt"), "waits for the result");
    EXPECT_FALSE(w.watch.Tick());
}

TEST(LinuxWatch, ATreeThatCannotBeWatchedTicksWithoutAPass) {
    WatchedTree w;
    ASSERT_TRUE(w.watch.ProposeTargetDirectory(w.tree.Path("gone").c_str()));
    w.watch.RestartWatch();
    EXPECT_TRUE(w.watch.IsDeadWatch());
    EXPECT_TRUE(w.watch.IsWatching());
    EXPECT_FALSE(w.watch.Tick());
    // A new target replaces the dead watch.
    ASSERT_TRUE(w.watch.ProposeTargetDirectory(w.target.c_str()));
    w.watch.RestartWatch();
    EXPECT_FALSE(w.watch.IsDeadWatch());
}

}  // namespace
