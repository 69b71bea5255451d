// The Linux programs' watch: when a tick makes a pass due, what follows a
// pass of each ending, an owed pass, a result directory that comes into
// being later, and a tree that cannot be watched.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <optional>

#include "CollectorFixture.h"
#include "FileClock.h"
#include "LinuxWatch.h"
#include "UserNamespace.h"
#include "WatchedCollectorTree.h"

namespace {

// The watch with passes the test counts, and whose outcome it may replace
// with one of its own after the real pass has run.
class CTestWatch : public LinuxWatch {
public:
    explicit CTestWatch(int64_t since) : LinuxWatch(since) {}

    PassOutcome RunPass(const PassRequest& request, PassProgress* pProgress) override {
        ++nPasses;
        const PassOutcome outcome = LinuxWatch::RunPass(request, pProgress);
        return standIn ? *standIn : outcome;
    }
    // Polls until a pass is due, as ticks would.
    bool WaitUntilDue() {
        return fixture::WaitUntil([&] { return IsPassDue(); }, {});
    }
    // A whole tick, once the file system's clock has moved past the changes
    // made so far (so that its copies are trusted); the outcome of its pass,
    // if one ran.
    std::optional<PassOutcome> Tick() {
        const int64_t now = FileTimeNow();
        fixture::WaitUntil([&] { return FileTimeNow() > now; }, [] {}, std::chrono::seconds(2));
        PassOutcome outcome;
        if (!LinuxWatch::Tick(nullptr, outcome)) return std::nullopt;
        return outcome;
    }

    int nPasses = 0;
    std::optional<PassOutcome> standIn;
};

using WatchedTree = fixture::WatchedCollectorTree<CTestWatch>;

TEST(LinuxWatch, TheFirstTickAfterTheArmPassesAndThenOnlyChangesDo) {
    WatchedTree w;
    w.Write("before.txt", "written before the choice");
    EXPECT_FALSE(w.watch.IsPassDue());
    EXPECT_FALSE(w.watch.IsWatching());
    w.Arm();
    EXPECT_TRUE(w.watch.IsWatching());
    // What was written while the tree was armed has no event of its own.
    auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->copied, 1);
    EXPECT_EQ(w.Copy("before.txt"), "written before the choice");
    EXPECT_FALSE(w.watch.Tick());

    w.Write("sub/new.txt", "new");
    ASSERT_TRUE(w.watch.WaitUntilDue());
    outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->copied, 1);  // the new one; the other's copy holds it
    EXPECT_EQ(w.Copy("new.txt"), "new");
    EXPECT_FALSE(w.watch.Tick());
    w.watch.StopWatch();
    EXPECT_FALSE(w.watch.IsWatching());
    EXPECT_FALSE(w.watch.IsPassDue());
}

// A pass that ended early leaves its changes due; one that could not copy
// a file tries it again at the next tick, unless it found no room, which
// waits for the room.
TEST(LinuxWatch, WhatFollowsAPassOfEachEnding) {
    struct Case {
        PassOutcome::Ending ending;
        int error;  // of the one file that could not be copied, for a failed pass
        bool dueAfter;
    };
    const Case cases[] = {
        {PassOutcome::failed, EIO, true},       {PassOutcome::failed, EACCES, true},
        {PassOutcome::failed, ENOSPC, false},   {PassOutcome::stopped, 0, true},
        {PassOutcome::completed, 0, false},     {PassOutcome::noResult, 0, false},
        {PassOutcome::resultRefused, 0, false}, {PassOutcome::targetRefused, 0, false},
    };
    for (const Case& c : cases) {
        WatchedTree w;
        w.Arm();
        ASSERT_TRUE(w.watch.Tick());  // the first, after the arm
        w.Write("x.txt", "x");
        ASSERT_TRUE(w.watch.WaitUntilDue());
        PassOutcome standIn;
        standIn.ending = c.ending;
        if (c.error != 0) standIn.errors.push_back({PassError::file, c.error, "/r/x.txt", false});
        w.watch.standIn = standIn;
        ASSERT_TRUE(w.watch.Tick());
        EXPECT_EQ(w.watch.IsPassDue(), c.dueAfter) << c.ending << " " << c.error;
        w.watch.standIn.reset();
        if (c.dueAfter) {
            ASSERT_TRUE(w.watch.Tick());
            EXPECT_FALSE(w.watch.IsPassDue());
        }
        EXPECT_EQ(w.Copy("x.txt"), "x");
    }
}

TEST(LinuxWatch, AnOwedPassIsDueOnceWithoutAChange) {
    WatchedTree w;
    w.Arm();
    ASSERT_TRUE(w.watch.Tick());
    EXPECT_FALSE(w.watch.Tick());
    w.watch.RequestPass();
    EXPECT_TRUE(w.watch.Tick());
    EXPECT_FALSE(w.watch.Tick());
}

TEST(LinuxWatch, AResultDirectoryThatComesIntoBeingMakesAPassDue) {
    WatchedTree w;
    fixture::RemoveTree(w.result);
    w.Write("backlog.txt", "waits for the result");
    w.Arm();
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

TEST(LinuxWatch, ATreeThatCannotBeWatchedPassesOnceAndThenNoTickSeesAChange) {
    WatchedTree w;
    ASSERT_TRUE(w.watch.ProposeTargetDirectory(w.tree.Path("gone")));
    w.watch.RestartWatch();
    EXPECT_TRUE(w.watch.IsDeadWatch());
    EXPECT_TRUE(w.watch.IsWatching());
    EXPECT_TRUE(w.watch.Tick());
    EXPECT_FALSE(w.watch.Tick());
    // A new target replaces the dead watch.
    ASSERT_TRUE(w.watch.ProposeTargetDirectory(w.target));
    w.watch.RestartWatch();
    EXPECT_FALSE(w.watch.IsDeadWatch());
}

}  // namespace

namespace {

// Deleting or moving away the kept file of a shared name makes a pass due,
// and the next newest is what the name then holds.
TEST(LinuxWatch, TheKeptFileOfANameDeletedOrMovedAwayMakesAPassDue) {
    for (const bool moved : {false, true}) {
        WatchedTree w;
        const std::string older = w.Write("a/name.txt", "older");
        fixture::SetWriteTimeNs(older, w.since + fixture::kSecond);
        const std::string newer = w.Write("b/name.txt", "newer");
        w.Arm();
        ASSERT_TRUE(w.watch.Tick());
        EXPECT_EQ(w.Copy("name.txt"), "newer");
        if (moved) {
            fixture::MakeDir(w.tree.Path("away"));
            ASSERT_EQ(rename(newer.c_str(), w.tree.Path("away/name.txt").c_str()), 0);
        } else {
            fixture::RemoveFile(newer);
        }
        ASSERT_TRUE(w.watch.WaitUntilDue()) << (moved ? "moved" : "deleted");
        ASSERT_TRUE(w.watch.Tick());
        EXPECT_EQ(w.Copy("name.txt"), "older") << (moved ? "moved" : "deleted");
    }
}

// A result that is the tree (a bind mount of it) is refused; once the mount
// is undone, a pass is due without a change in the tree.
TEST(LinuxWatch, AResultThatStopsBeingTheTreeMakesAPassDue) {
    WatchedTree w;
    w.Write("file.txt", "collected once the result is its own again");
    ASSERT_TRUE(w.watch.ProposeTargetDirectory(w.target));
    ASSERT_TRUE(w.watch.ProposeResultDirectory(w.result));
    ASSERT_EQ(mount(w.target.c_str(), w.result.c_str(), nullptr, MS_BIND, nullptr), 0);
    w.watch.RestartWatch();
    auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::resultRefused);
    EXPECT_FALSE(w.watch.Tick());
    ASSERT_EQ(umount2(w.result.c_str(), 0), 0);
    outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::completed);
    EXPECT_EQ(w.Copy("file.txt"), "collected once the result is its own again");
}

// Under an exhausted watch limit every poll says "everything": the passes
// come no more often than the interval that keeps them under a tenth of
// the time, at least a second.
TEST(LinuxWatch, UnderAWatchLimitPassesComeAtAnIntervalOfTheirCost) {
    WatchedTree w;
    for (int i = 0; i < 10; ++i) fixture::MakeDir(w.target + "/d" + std::to_string(i));
    const int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Watches(3), [&] {
        w.Arm();
        if (w.watch.Limit() != WatchLimit::watches) return 2;
        if (!w.watch.Tick()) return 3;
        if (w.watch.LimitSeconds() < 1) return 4;
        // At once, nothing is due, though the watch says "everything".
        if (w.watch.IsPassDue()) return 5;
        const auto since = std::chrono::steady_clock::now();
        if (!fixture::WaitUntil([&] { return w.watch.IsPassDue(); }, [] {}, std::chrono::seconds(5))) return 6;
        if (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(900)) return 7;
        return w.watch.Tick() ? 0 : 8;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// A pass that cannot look at the tree (no result, or a result or a target
// refused for a link on its path) leaves what changed to the first pass
// that can. That pass may find the very same directories again, the tree
// and its index as they were: what was written meanwhile is told by
// nothing else.
TEST(LinuxWatch, WhatChangedWhileNoPassCouldLookAtTheTreeIsCollectedOnceOneCan) {
    struct Case {
        const char* what;
        PassOutcome::Ending ending;
        bool onTarget;  // the target is put out of reach, else the result
        bool byLink;    // replaced by a link to itself, else moved away
    };
    const Case cases[] = {
        {"result moved away", PassOutcome::noResult, false, false},
        {"result behind a link", PassOutcome::resultRefused, false, true},
        {"target behind a link", PassOutcome::targetRefused, true, true},
    };
    for (const Case& c : cases) {
        WatchedTree w;
        w.Write("before.txt", "before");
        w.Arm();
        ASSERT_TRUE(w.watch.Tick());
        ASSERT_FALSE(w.watch.Tick());
        const std::string& directory = c.onTarget ? w.target : w.result;
        const std::string away = directory + ".away";
        ASSERT_EQ(rename(directory.c_str(), away.c_str()), 0);
        if (c.byLink) {
            ASSERT_EQ(symlink(away.c_str(), directory.c_str()), 0);
        }
        fixture::WriteFile((c.onTarget ? away : w.target) + "/meanwhile.txt", "meanwhile");
        ASSERT_TRUE(w.watch.WaitUntilDue()) << c.what;
        auto outcome = w.watch.Tick();
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->ending, c.ending) << c.what;
        EXPECT_FALSE(w.watch.Tick()) << c.what;

        if (c.byLink) {
            ASSERT_EQ(unlink(directory.c_str()), 0);
        }
        ASSERT_EQ(rename(away.c_str(), directory.c_str()), 0);
        outcome = w.watch.Tick();
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->ending, PassOutcome::completed) << c.what;
        EXPECT_TRUE(fixture::Exists(w.InResult("meanwhile.txt")) && w.Copy("meanwhile.txt") == "meanwhile") << c.what;
    }
}

}  // namespace

namespace {

// The window arms the watch again when the same target is chosen again;
// what was written while no watch ran, or before the new watch reached its
// directory, has no event, and the index still knows the tree.
TEST(LinuxWatch, AWatchArmedAgainOnTheSameTreeCollectsWhatWasWrittenWhileNoneRan) {
    WatchedTree w;
    w.Write("sub/kept.txt", "kept");
    w.Write("changed.txt", "before");
    w.Arm();
    ASSERT_TRUE(w.watch.Tick());
    ASSERT_FALSE(w.watch.Tick());
    w.watch.StopWatch();
    w.Write("sub/meanwhile.txt", "meanwhile");
    w.Write("changed.txt", "changed meanwhile");
    w.watch.RestartWatch();
    const auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->copied, 2);
    EXPECT_EQ(outcome->upToDate, 1);  // no copy is made again that holds its file
    EXPECT_TRUE(fixture::Exists(w.InResult("meanwhile.txt")) && w.Copy("meanwhile.txt") == "meanwhile");
    EXPECT_EQ(w.Copy("changed.txt"), "changed meanwhile");
}

}  // namespace
