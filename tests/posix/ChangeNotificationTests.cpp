// The inotify stand-in for the Windows change notification, alone and under
// the engine, on real trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "AfxTypes.h"
#include "ChangeNotification_linux.h"
#include "TempTree.h"
#include "WatchedTree.h"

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
    int error = -1;
    EXPECT_EQ(GetChangeWatchLimit(INVALID_HANDLE_VALUE, &error), ChangeWatchLimit::none);
    EXPECT_EQ(error, 0);
}

// The tick polls on the dialog's thread, so a poll must never hold it: the
// stand-in answers from the queue at once whatever limit it is given. The
// bound below is far above any scheduling delay and far below the limit.
TEST(ChangeNotification, APollAnswersAtOnceWhateverItsLimit) {
    TempTree tree;
    Notification n(tree.Root());
    ASSERT_NE(n.h, INVALID_HANDLE_VALUE);
    const DWORD kLimit = 60000;
    const time_t before = time(nullptr);
    EXPECT_EQ(WaitForSingleObject(n.h, kLimit), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(n.h, 0xFFFFFFFFu), WAIT_TIMEOUT);  // "infinite" on Windows
    EXPECT_LT(time(nullptr) - before, 20);
    fixture::WriteFile(tree.Path("a"), "a");
    EXPECT_EQ(WaitForSingleObject(n.h, kLimit), WAIT_OBJECT_0);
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

// The root's parent is watched for what is done to the root's name only:
// the rest of it is not the tree's and signals nothing.
TEST(ChangeNotification, ChangesBesideTheRootDoNotSignal) {
    TempTree tree;
    fixture::MakeDir(tree.Path("target"));
    Notification n(tree.Path("target"));
    ASSERT_NE(n.h, INVALID_HANDLE_VALUE);
    fixture::WriteFile(tree.Path("beside"), "x");
    fixture::MakeDir(tree.Path("target-not"));
    ASSERT_EQ(rename(tree.Path("beside").c_str(), tree.Path("moved").c_str()), 0);
    EXPECT_FALSE(n.Signalled());
    fixture::WriteFile(tree.Path("target/inside"), "x");
    EXPECT_TRUE(n.Signalled());
}

// Every directory that the root's path is looked up in is watched for what
// is done to the names looked up there, and only for that.
TEST(ChangeNotification, ChangesBesideThePathDoNotSignal) {
    TempTree tree;
    for (const char* dir : {"a", "a/b", "a/b/target"}) fixture::MakeDir(tree.Path(dir));
    Notification n(tree.Path("a/b/target"));
    ASSERT_NE(n.h, INVALID_HANDLE_VALUE);
    for (const char* beside : {"a.x", "a/b.x", "a/b/target.x", "a/b/targe"}) {
        fixture::WriteFile(tree.Path(beside), "x");
        ASSERT_EQ(rename(tree.Path(beside).c_str(), (tree.Path(beside) + "y").c_str()), 0);
        fixture::RemoveFile(tree.Path(beside) + "y");
        fixture::MakeDir(tree.Path(beside));
        ASSERT_EQ(symlink("a", (tree.Path(beside) + "l").c_str()), 0);
    }
    EXPECT_FALSE(n.Signalled());
    fixture::WriteFile(tree.Path("a/b/target/inside"), "x");
    EXPECT_TRUE(n.Signalled());
}

struct CollectFixture : ::testing::Test, WatchedTree<> {
    bool Collected(const std::string& name, const std::string& content) { return TickUntilCopied(name, content); }
};

TEST_F(CollectFixture, AWriteDeepInADirectoryMadeAfterTheArmIsCollected) {
    Arm();
    for (const char* dir : {"new", "new/deeper", "new/deeper/deepest"}) fixture::MakeDir(InTarget(dir));
    // Written before any watch on the new directories can exist.
    fixture::WriteFile(InTarget("new/deeper/deepest/first.txt"), "first");
    ASSERT_TRUE(Collected("first.txt", "first"));
    // And from then on the new directories are watched themselves.
    fixture::WriteFile(InTarget("new/deeper/deepest/second.txt"), "second");
    ASSERT_TRUE(Collected("second.txt", "second"));
}

TEST_F(CollectFixture, DirectoriesMovedInOrRenamedStayWatched) {
    fixture::MakeDir(InTarget("old-name"));
    Arm();
    std::string outside = tree.Path("outside");
    fixture::MakeDir(outside);
    fixture::WriteFile(fixture::Join(outside, "moved.txt"), "moved");
    ASSERT_EQ(rename(outside.c_str(), InTarget("moved-in").c_str()), 0);
    ASSERT_TRUE(Collected("moved.txt", "moved"));

    ASSERT_EQ(rename(InTarget("old-name").c_str(), InTarget("new-name").c_str()), 0);
    fixture::MakeDir(InTarget("new-name/inner"));
    ASSERT_TRUE(Collected("moved.txt", "moved"));
    fixture::WriteFile(InTarget("new-name/inner/renamed.txt"), "renamed");
    ASSERT_TRUE(Collected("renamed.txt", "renamed"));
}

}  // namespace
