// The watch driven tick by tick on a real tree. Ticks are delivered by the
// test; a change is waited for with a deadline, since some platforms deliver
// the notification a moment after the write.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "TempTree.h"
#include "WatchedTree.h"

namespace {

struct WatchFixture : ::testing::Test, WatchedTree<> {
    // Ticks for a while in which nothing is expected to happen.
    void TickQuietly() {
        for (int i = 0; i < 10; ++i) {
            engine.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
};

TEST_F(WatchFixture, NothingRunsBeforeATargetIsAccepted) {
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
    EXPECT_FALSE(engine.TimerRunning());
    EXPECT_EQ(engine.m_hChange, nullptr);
    fixture::WriteFile(InTarget("a.txt"), "a");
    TickQuietly();  // a stray tick must not scan anything either
    EXPECT_TRUE(fixture::ListNames(result).empty());
}

TEST_F(WatchFixture, AChangeIsCollectedAndEveryPassCopiesEverythingAgain) {
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    fixture::WriteFile(InTarget("first.txt"), "one");
    ASSERT_TRUE(TickUntilCopied("first.txt", "one"));

    // A stale copy is written again by the next pass, set off by any change.
    fixture::WriteFile(InResult("first.txt"), "stale");
    fixture::WriteFile(InTarget("second.txt"), "two");
    ASSERT_TRUE(TickUntilCopied("second.txt", "two"));
    EXPECT_EQ(fixture::ReadFile(InResult("first.txt")), "one");
}

TEST_F(WatchFixture, ATickWithoutASignalOrWithAnotherIdentifierDoesNothing) {
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
    // Written before the arm: newer than the reference time, but no change
    // is signalled for it.
    fixture::WriteFile(InTarget("before-arm.txt"), "early");
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    TickQuietly();
    EXPECT_TRUE(fixture::ListNames(result).empty());

    fixture::WriteFile(InTarget("after-arm.txt"), "late");
    for (int i = 0; i < 10; ++i) {
        engine.OnTimer(WATCH_TIMER_ID + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(fixture::ListNames(result).empty());

    // The pass that a change sets off takes the earlier file too.
    ASSERT_TRUE(TickUntilCopied("after-arm.txt", "late"));
    EXPECT_EQ(fixture::ReadFile(InResult("before-arm.txt")), "early");
}

TEST_F(WatchFixture, WithoutAResultDirectoryASignalOnlyReArms) {
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    fixture::WriteFile(InTarget("a.txt"), "a");
    TickQuietly();  // the signal is consumed by the re-arm, nothing copied
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
    TickQuietly();
    EXPECT_TRUE(fixture::ListNames(result).empty());

    // The next change's pass copies everything written since start-up.
    fixture::WriteFile(InTarget("b.txt"), "b");
    ASSERT_TRUE(TickUntilCopied("b.txt", "b"));
    EXPECT_EQ(fixture::ReadFile(InResult("a.txt")), "a");
}

TEST_F(WatchFixture, AMissingResultDirectoryCopiesNothingUntilItExists) {
    std::string later = tree.Path("later");
    ASSERT_TRUE(engine.ProposeResultDirectory(later.c_str()));
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    fixture::WriteFile(InTarget("a.txt"), "a");
    TickQuietly();
    EXPECT_FALSE(fixture::Exists(later));
    fixture::MakeDir(later);
    fixture::WriteFile(InTarget("b.txt"), "b");
    ASSERT_TRUE(fixture::WaitUntil([&] { return fixture::Exists(fixture::Join(later, "b.txt")); },
                                   [&] { engine.Tick(); }));
    EXPECT_EQ(fixture::ReadFile(fixture::Join(later, "a.txt")), "a");
}

TEST_F(WatchFixture, AResultPathNamingAFileRunsThePassButCopiesNothing) {
    std::string file = tree.Path("a-file");
    fixture::WriteFile(file, "not a directory");
    ASSERT_TRUE(engine.ProposeResultDirectory(file.c_str()));
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    fixture::WriteFile(InTarget("a.txt"), "a");
    TickQuietly();
    EXPECT_EQ(fixture::ReadFile(file), "not a directory");
}

TEST_F(WatchFixture, AFileWrittenInTheReferenceSecondIsNeverCollected) {
    engine.m_timeStart = CTime(CTime::GetCurrentTime().GetTime() + 3600);  // "now" is not later
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    fixture::WriteFile(InTarget("now.txt"), "now");
    TickQuietly();
    EXPECT_TRUE(fixture::ListNames(result).empty());
}

TEST_F(WatchFixture, ADeadWatchTicksButNeverRunsAPass) {
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
    ASSERT_TRUE(engine.ProposeTargetDirectory(tree.Path("missing").c_str()));
    EXPECT_EQ(engine.m_hChange, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(engine.TimerRunning());
    fixture::MakeDir(tree.Path("missing"));
    fixture::WriteFile(tree.Path("missing/a.txt"), "a");
    TickQuietly();
    EXPECT_TRUE(fixture::ListNames(result).empty());

    // A new accepted target stops the dead watch and arms afresh.
    ASSERT_TRUE(engine.ProposeTargetDirectory(tree.Path("missing").c_str()));
    EXPECT_EQ(engine.timersKilled, 1);
    EXPECT_NE(engine.m_hChange, INVALID_HANDLE_VALUE);
    fixture::WriteFile(tree.Path("missing/b.txt"), "b");
    ASSERT_TRUE(TickUntilCopied("b.txt", "b"));
}

TEST_F(WatchFixture, RestartingDropsASignalNotYetPolled) {
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    fixture::WriteFile(InTarget("a.txt"), "a");
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    TickQuietly();
    EXPECT_TRUE(fixture::ListNames(result).empty());
}

TEST_F(WatchFixture, StopKillsTheTimerAndClosesTheNotification) {
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    UINT timer = engine.m_nTimer;
    engine.StopWatch();
    EXPECT_EQ(engine.m_hChange, nullptr);
    EXPECT_FALSE(engine.TimerRunning());
    EXPECT_EQ(engine.m_nTimer, timer);  // kept after the stop
}

}  // namespace
