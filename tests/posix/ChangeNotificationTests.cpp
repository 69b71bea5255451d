// The inotify stand-in for the Windows change notification, alone and under
// the engine, on real trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AfxTypes.h"
#include "Privileges.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

using fixture::TempTree;

struct Notification {
    HANDLE h;
    explicit Notification(const std::string& path)
        : h(FindFirstChangeNotificationA(path.c_str(), TRUE, FILE_NOTIFY_CHANGE_LAST_WRITE)) {}
    ~Notification() {
        if (h != INVALID_HANDLE_VALUE) FindCloseChangeNotification(h);
    }
    bool Signalled() { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
};

TEST(ChangeNotification, FailsDistinctlyForWhatIsNoDirectory) {
    TempTree tree;
    fixture::WriteFile(tree.Path("file"), "x");
    for (const std::string& path : {tree.Path("missing"), tree.Path("file"), std::string()}) {
        HANDLE h = FindFirstChangeNotificationA(path.c_str(), TRUE, FILE_NOTIFY_CHANGE_LAST_WRITE);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << path;
    }
    EXPECT_NE(WaitForSingleObject(INVALID_HANDLE_VALUE, 1), WAIT_OBJECT_0);
    EXPECT_NE(WaitForSingleObject(nullptr, 1), WAIT_OBJECT_0);
    EXPECT_FALSE(FindCloseChangeNotification(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(FindCloseChangeNotification(nullptr));
}

TEST(ChangeNotification, StaysSignalledUntilReArmedAndKeepsLaterChanges) {
    TempTree tree;
    Notification n(tree.Root());
    ASSERT_NE(n.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(n.Signalled());
    fixture::WriteFile(tree.Path("a"), "a");
    EXPECT_TRUE(n.Signalled());
    EXPECT_TRUE(n.Signalled());  // polling does not clear it

    // A change made after the poll, as during a pass, survives the re-arm.
    fixture::WriteFile(tree.Path("b"), "b");
    EXPECT_TRUE(FindNextChangeNotification(n.h));
    EXPECT_TRUE(n.Signalled());
    EXPECT_TRUE(FindNextChangeNotification(n.h));
    EXPECT_FALSE(n.Signalled());

    // A new write time without new content counts too.
    fixture::SetWriteTime(tree.Path("a"), 2000000000);
    EXPECT_TRUE(n.Signalled());
    EXPECT_TRUE(FindCloseChangeNotification(n.h));
    n.h = INVALID_HANDLE_VALUE;
}

struct CollectFixture : ::testing::Test {
    TempTree tree;
    std::string target = tree.Path("target");
    std::string result = tree.Path("result");
    TestEngine engine;

    CollectFixture() {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
        engine.m_timeStart = CTime(CTime::GetCurrentTime().GetTime() - 100);
    }
    void Arm() {
        ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
        ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
        ASSERT_NE(engine.m_hChange, INVALID_HANDLE_VALUE);
    }
    bool Collected(const std::string& name, const std::string& content) {
        return fixture::WaitUntil(
            [&] {
                std::string path = fixture::Join(result, name);
                return fixture::Exists(path) && fixture::ReadFile(path) == content;
            },
            [&] { engine.Tick(); });
    }
    std::string In(const std::string& relative) { return fixture::Join(target, relative); }
};

TEST_F(CollectFixture, AWriteDeepInADirectoryMadeAfterTheArmIsCollected) {
    Arm();
    for (const char* dir : {"new", "new/deeper", "new/deeper/deepest"}) fixture::MakeDir(In(dir));
    // Written before any watch on the new directories can exist.
    fixture::WriteFile(In("new/deeper/deepest/first.txt"), "first");
    ASSERT_TRUE(Collected("first.txt", "first"));
    // And from then on the new directories are watched themselves.
    fixture::WriteFile(In("new/deeper/deepest/second.txt"), "second");
    ASSERT_TRUE(Collected("second.txt", "second"));
}

TEST_F(CollectFixture, DirectoriesMovedInOrRenamedStayWatched) {
    fixture::MakeDir(In("old-name"));
    Arm();
    std::string outside = tree.Path("outside");
    fixture::MakeDir(outside);
    fixture::WriteFile(fixture::Join(outside, "moved.txt"), "moved");
    ASSERT_EQ(rename(outside.c_str(), In("moved-in").c_str()), 0);
    ASSERT_TRUE(Collected("moved.txt", "moved"));

    ASSERT_EQ(rename(In("old-name").c_str(), In("new-name").c_str()), 0);
    fixture::MakeDir(In("new-name/inner"));
    ASSERT_TRUE(Collected("moved.txt", "moved"));
    fixture::WriteFile(In("new-name/inner/renamed.txt"), "renamed");
    ASSERT_TRUE(Collected("renamed.txt", "renamed"));
}

TEST_F(CollectFixture, ATargetRemovedAndMadeAgainIsWatchedAgain) {
    Arm();
    fixture::RemoveTree(target);
    engine.Tick();
    fixture::MakeDir(target);
    fixture::WriteFile(In("back.txt"), "back");
    ASSERT_TRUE(Collected("back.txt", "back"));
}

TEST_F(CollectFixture, ALinkCycleDoesNotTrapTheScanOrTheWatch) {
    fixture::MakeDir(In("a"));
    ASSERT_EQ(symlink("..", In("a/up").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), In("a/root").c_str()), 0);
    Arm();
    fixture::WriteFile(In("a/file.txt"), "once");
    ASSERT_TRUE(Collected("file.txt", "once"));
    // The links are entries of their own, not directories to walk through.
    CStringList list;
    engine.FindChangedFiles(target.c_str(), engine.m_timeStart, list);
    int found = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) found += list.GetNext(pos) == In("a/file.txt").c_str();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(CollectFixture, AQueueOverflowStillCollectsEveryFile) {
    {
        // The queue length is taken when the notification is made.
        fixture::SysctlOverride small("/proc/sys/fs/inotify/max_queued_events", 16);
        Arm();
    }
    for (int d = 0; d < 10; ++d) {
        std::string dir = In("d" + std::to_string(d));
        fixture::MakeDir(dir);
        for (int f = 0; f < 20; ++f)
            fixture::WriteFile(fixture::Join(dir, "f" + std::to_string(d) + "-" + std::to_string(f)), "x");
    }
    ASSERT_TRUE(Collected("f9-19", "x"));
    EXPECT_EQ(fixture::ListNames(result).size(), 200u);
    // The walk after the overflow watches the new directories too.
    fixture::WriteFile(In("d3/late"), "late");
    ASSERT_TRUE(Collected("late", "late"));
}

TEST_F(CollectFixture, RunningOutOfWatchesErrsOnTheSideOfAPass) {
    for (int d = 0; d < 30; ++d) {
        fixture::MakeDir(In("d" + std::to_string(d)));
        chmod(In("d" + std::to_string(d)).c_str(), 0777);
    }
    chmod(result.c_str(), 0777);
    // The limit counts per user; nobody has no other watches.
    fixture::SysctlOverride few("/proc/sys/fs/inotify/max_user_watches", 10);
    int status = fixture::RunUnprivileged([&] {
        TestEngine child;
        child.m_timeStart = engine.m_timeStart;
        child.ProposeResultDirectory(result.c_str());
        child.ProposeTargetDirectory(target.c_str());
        if (child.m_hChange == INVALID_HANDLE_VALUE) return 2;
        // Every directory's name is written into; some of them have no watch.
        for (int d = 0; d < 30; ++d) {
            std::string name = "in-d" + std::to_string(d);
            std::string path = fixture::Join(fixture::Join(target, "d" + std::to_string(d)), name);
            if (FILE* f = fopen(path.c_str(), "w")) {
                fputs(name.c_str(), f);
                fclose(f);
            }
        }
        bool all = fixture::WaitUntil([&] { return fixture::ListNames(result).size() == 30; },
                                      [&] { child.Tick(); });
        return all ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
