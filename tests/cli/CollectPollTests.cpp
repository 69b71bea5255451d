// quillmere-collect where inotify does not see a write, as its own process
// on real mounts: a FUSE mirror whose source is written beside it, a write
// through a shared map and one through a hard link from outside the tree
// (--poll), trees on ext4 and tmpfs that need no poll, and inotify limits
// met for real. Where a poll is what collects, a second command beside it
// without the poll shows that nothing else would have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "SmallDisk.h"
#include "TempTree.h"
#include "TestMounts.h"

namespace {

using fixture::CollectProcess;
using fixture::ProcessSetup;
using fixture::TempTree;
using std::chrono::milliseconds;
using std::chrono::seconds;

bool HasContent(const std::string& path, const std::string& content) {
    return fixture::Exists(path) && fixture::ReadFile(path) == content;
}

// Reads both commands' output until path holds content, or the deadline.
bool WaitForContent(const std::string& path, const std::string& content, std::vector<CollectProcess*> commands,
                    milliseconds deadline = seconds(10)) {
    return fixture::WaitUntil([&] { return HasContent(path, content); },
                              [&] {
                                  for (CollectProcess* c : commands) c->ReadOutput(milliseconds(10));
                              },
                              deadline);
}

// A tree and two result directories: "polled" for the command under test,
// "unpolled" for the one beside it that must not see the write.
struct TwoResults {
    explicit TwoResults(TempTree& tree)
        : target(tree.Path("tree")), polled(tree.Path("polled")), unpolled(tree.Path("unpolled")) {
        fixture::MakeDir(target);
        fixture::MakeDir(polled);
        fixture::MakeDir(unpolled);
    }
    std::string target, polled, unpolled;
};

TEST(Poll, CollectsAWriteThroughASharedMapThatNoEventReports) {
    TempTree tree;
    TwoResults dirs(tree);
    const std::string file = dirs.target + "/mapped.bin";
    const std::string before(4096, '-');
    fixture::WriteFileAt(file, before, fixture::Now() - 100);
    // Opened before the watch starts, and let go only after the check: the
    // last reference to a file opened for writing going away (a close, or
    // the unmap after it) is an event.
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, before.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(map, MAP_FAILED);

    CollectProcess polled({"--poll", "1", dirs.target, dirs.polled});
    CollectProcess unpolled({dirs.target, dirs.unpolled});
    ASSERT_TRUE(polled.WaitUntilIdle()) << polled.Err();
    ASSERT_TRUE(unpolled.WaitUntilIdle()) << unpolled.Err();
    ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));
    const std::string after = "written through the map" + std::string(4096 - 23, '+');
    std::memcpy(map, after.data(), after.size());
    ASSERT_EQ(msync(map, after.size(), MS_SYNC), 0);

    EXPECT_TRUE(WaitForContent(dirs.polled + "/mapped.bin", after, {&polled, &unpolled})) << polled.Err();
    // A few polls more: each passes, and says nothing, having copied nothing.
    polled.ReadOutput(milliseconds(2500));
    EXPECT_FALSE(fixture::Exists(dirs.unpolled + "/mapped.bin")) << "a change was reported after all";
    polled.Signal(SIGTERM);
    unpolled.Signal(SIGTERM);
    EXPECT_EQ(polled.WaitForExit(), 0);
    EXPECT_EQ(unpolled.WaitForExit(), 0);
    munmap(map, after.size());
    EXPECT_EQ(polled.Err(),
              "quillmere-collect: The whole tree is checked every second, besides the changes the system "
              "reports.\n");
    // Armed, the one pass that copied, and the totals.
    const std::vector<std::string> lines = fixture::Lines(polled.Out());
    ASSERT_EQ(lines.size(), 3u) << polled.Out();
    EXPECT_TRUE(fixture::IsPassLine(lines[1])) << lines[1];
    EXPECT_NE(lines[1].find(" copied 1 file, 4096 bytes"), std::string::npos) << lines[1];
    EXPECT_TRUE(fixture::IsTotalsLine(lines[2])) << lines[2];
    EXPECT_EQ(unpolled.Err(), "");
}

TEST(Poll, CollectsAWriteThroughAHardLinkThatLiesOutsideTheTree) {
    TempTree tree;
    TwoResults dirs(tree);
    fixture::MakeDir(tree.Path("outside"));
    fixture::MakeDir(dirs.target + "/sub");
    const std::string inside = dirs.target + "/sub/linked.txt", outside = tree.Path("outside/linked.txt");
    fixture::WriteFileAt(inside, "old", fixture::Now() - 100);
    ASSERT_EQ(link(inside.c_str(), outside.c_str()), 0);

    CollectProcess polled({"--poll=1", dirs.target, dirs.polled});
    CollectProcess unpolled({dirs.target, dirs.unpolled});
    ASSERT_TRUE(polled.WaitUntilIdle()) << polled.Err();
    ASSERT_TRUE(unpolled.WaitUntilIdle()) << unpolled.Err();
    ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));
    fixture::WriteFile(outside, "written outside");

    EXPECT_TRUE(WaitForContent(dirs.polled + "/linked.txt", "written outside", {&polled, &unpolled}));
    polled.ReadOutput(milliseconds(1500));
    EXPECT_FALSE(fixture::Exists(dirs.unpolled + "/linked.txt")) << "a change was reported after all";
    polled.Signal(SIGTERM);
    unpolled.Signal(SIGTERM);
    EXPECT_EQ(polled.WaitForExit(), 0);
    EXPECT_EQ(unpolled.WaitForExit(), 0);
}

// The tree holds a FUSE mirror at tree/mnt whose source lies outside the
// tree: writes into the source reach the mirror with no event for it.
class FuseTree : public testing::Test {
protected:
    FuseTree() : dirs(tree) {
        fixture::MakeDir(tree.Path("source"));
        mirror = std::make_unique<fixture::FuseMirror>(tree.Path("source"), dirs.target + "/mnt");
    }
    ~FuseTree() override { mirror.reset(); }

    TempTree tree;
    TwoResults dirs;
    std::unique_ptr<fixture::FuseMirror> mirror;
};

TEST_F(FuseTree, IsPolledOnItsOwnEveryTwoSecondsAndSaysSoOnce) {
    const std::string quietResult = tree.Path("quiet");
    fixture::MakeDir(quietResult);
    CollectProcess detected({dirs.target, dirs.polled});
    CollectProcess off({"--poll", "0", dirs.target, dirs.unpolled});
    CollectProcess quiet({"-q", dirs.target, quietResult});
    const std::vector<CollectProcess*> all = {&detected, &off, &quiet};
    for (CollectProcess* c : all) ASSERT_TRUE(c->WaitUntilIdle()) << c->Err();

    for (const char* name : {"first.txt", "second.txt"}) {
        ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));
        fixture::WriteFile(tree.Path("source/") + name, name);
        // Within the interval and a tick, with room for a slow pass.
        EXPECT_TRUE(WaitForContent(dirs.polled + "/" + name, name, all, seconds(6))) << detected.Err();
        EXPECT_TRUE(WaitForContent(quietResult + "/" + name, name, all, seconds(6)));
    }
    EXPECT_FALSE(fixture::Exists(dirs.unpolled + "/first.txt")) << "--poll 0 polled";
    for (CollectProcess* c : all) c->Signal(SIGTERM);
    for (CollectProcess* c : all) EXPECT_EQ(c->WaitForExit(), 0);

    const std::string notice =
        "quillmere-collect: The system does not report every change on '" + dirs.target + "/mnt' (";
    EXPECT_EQ(detected.Err().rfind(notice, 0), 0u) << detected.Err();
    EXPECT_NE(detected.Err().find("), so it is checked every 2 seconds. Use --poll to change that.\n"),
              std::string::npos)
        << detected.Err();
    EXPECT_EQ(fixture::Lines(detected.Err()).size(), 1u) << detected.Err();
    EXPECT_EQ(off.Err(), "");
    EXPECT_EQ(quiet.Err(), "");
    EXPECT_EQ(quiet.Out(), "");
}

class SeenWhole : public testing::TestWithParam<const char*> {};

// On file systems whose every write inotify sees, there is no poll: nothing
// is said, and a write is collected by its event.
TEST_P(SeenWhole, ATreeOnExt4OrTmpfsIsNotPolledAndNothingIsSaid) {
    TempTree tree;
    std::shared_ptr<void> disk;
    const std::string target = tree.Path("disk");
    if (std::string(GetParam()) == "ext4")
        disk = std::make_shared<fixture::Ext4Disk>(target);
    else
        disk = std::make_shared<fixture::SmallDisk>(target);
    fixture::MakeDir(target + "/sub");
    fixture::MakeDir(tree.Path("out"));
    CollectProcess collect({target, tree.Path("out")});
    ASSERT_TRUE(collect.WaitUntilIdle()) << collect.Err();
    ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));
    fixture::WriteFile(target + "/sub/seen.txt", "seen");
    EXPECT_TRUE(WaitForContent(tree.Path("out/seen.txt"), "seen", {&collect}));
    ASSERT_TRUE(collect.WaitForLine(" copied 1 file, 4 bytes"));
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(collect.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SeenWhole, testing::Values("ext4", "tmpfs"));

// The limits are a user namespace's own, so the command runs in one of its
// own, where nothing else holds a watch or an instance.
class InotifyLimit : public testing::Test {
protected:
    InotifyLimit() : target(tree.Path("tree")), result(tree.Path("out")) {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
    }
    void MakeDirs(int from, int to) {
        for (int d = from; d < to; ++d) fixture::MakeDir(target + "/d" + std::to_string(d));
    }
    void RemoveDirs(int from, int to) {
        for (int d = from; d < to; ++d) fixture::RemoveTree(target + "/d" + std::to_string(d));
    }

    TempTree tree;
    std::string target, result;
    ProcessSetup setup;
};

// The notices of standard error that begin with prefix, whole lines.
std::vector<std::string> NoticesOf(const std::string& err, const std::string& prefix) {
    std::vector<std::string> notices;
    for (const std::string& line : fixture::Lines(err))
        if (line.rfind(prefix, 0) == 0) notices.push_back(line);
    return notices;
}

// Said once: no notice repeats the one before it. (A pass that costs more
// makes the tree looked at less often, which is said anew: on a loaded
// machine the interval may grow while the limit holds.)
bool NoneSaidTwiceInARow(const std::vector<std::string>& notices) {
    return std::adjacent_find(notices.begin(), notices.end()) == notices.end();
}

TEST_F(InotifyLimit, WatchesThatRunOutAreSaidOnceWithTheSettingAndAgainWhenTheyRunOutAgain) {
    MakeDirs(0, 30);
    const std::string machine = std::to_string(fixture::ReadProcSys("/proc/sys/fs/inotify/max_user_watches"));
    const std::string prefix =
        "quillmere-collect: The inotify watch limit for this user is reached: "
        "fs.inotify.max_user_watches = " +
        machine +
        " (/proc/sys/fs/inotify/max_user_watches), and in this user namespace "
        "user.max_inotify_watches = 10 (/proc/sys/user/max_inotify_watches). Changes in some "
        "directories are not reported, so the whole tree is looked at every ";
    const std::string first = prefix + "second. Raise user.max_inotify_watches to watch every directory.";
    setup.userNamespace = fixture::InotifyLimits::Watches(10);
    CollectProcess collect({target, result}, setup);
    ASSERT_TRUE(fixture::WaitUntil([&] { return !NoticesOf(collect.Err(), prefix).empty(); },
                                   [&] { collect.ReadOutput(milliseconds(20)); }))
        << collect.Err();
    // Said before the first pass, when the tree is looked at every second.
    EXPECT_EQ(NoticesOf(collect.Err(), prefix).front(), first);
    // Every tick passes, so a write in a directory without a watch is
    // collected all the same; the ticks between say nothing.
    ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));
    fixture::WriteFile(target + "/d29/deep.txt", "deep");
    EXPECT_TRUE(WaitForContent(result + "/deep.txt", "deep", {&collect}));
    collect.ReadOutput(milliseconds(1500));
    EXPECT_TRUE(NoneSaidTwiceInARow(NoticesOf(collect.Err(), prefix))) << collect.Err();
    EXPECT_EQ(NoticesOf(collect.Err(), prefix).size(), fixture::Lines(collect.Err()).size()) << collect.Err();
    // The passes of every tick that copied nothing say nothing.
    int passLines = 0;
    for (const std::string& line : fixture::Lines(collect.Out())) passLines += fixture::IsPassLine(line) ? 1 : 0;
    EXPECT_EQ(passLines, 1) << collect.Out();

    // A tree that fits is watched whole again after a pass; one that
    // outgrows the limit once more is said once more, though its words be
    // those said last.
    RemoveDirs(3, 30);
    fixture::WriteFile(target + "/d0/fits.txt", "fits");
    EXPECT_TRUE(WaitForContent(result + "/fits.txt", "fits", {&collect}));
    collect.ReadOutput(milliseconds(1500));
    const size_t saidBefore = NoticesOf(collect.Err(), prefix).size();
    MakeDirs(3, 30);
    fixture::WriteFile(target + "/d1/again.txt", "again");
    EXPECT_TRUE(fixture::WaitUntil([&] { return NoticesOf(collect.Err(), prefix).size() > saidBefore; },
                                   [&] { collect.ReadOutput(milliseconds(20)); }))
        << collect.Err();
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
}

TEST_F(InotifyLimit, NoInstanceLeftIsSaidOnceWithTheSetting) {
    setup.userNamespace = fixture::InotifyLimits::Instances(0);
    const std::string prefix =
        "quillmere-collect: The inotify instance limit for this user is reached: "
        "fs.inotify.max_user_instances = " +
        std::to_string(fixture::ReadProcSys("/proc/sys/fs/inotify/max_user_instances")) +
        " (/proc/sys/fs/inotify/max_user_instances), and in this user namespace "
        "user.max_inotify_instances = 0 (/proc/sys/user/max_inotify_instances). No change is "
        "reported, so the whole tree is looked at every ";
    const std::string first = prefix + "second. Raise user.max_inotify_instances to watch the tree.";
    {
        CollectProcess collect({target, result}, setup);
        EXPECT_TRUE(fixture::WaitUntil([&] { return !NoticesOf(collect.Err(), prefix).empty(); },
                                       [&] { collect.ReadOutput(milliseconds(20)); }))
            << collect.Err();
        ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));
        fixture::WriteFile(target + "/unseen.txt", "unseen");
        EXPECT_TRUE(WaitForContent(result + "/unseen.txt", "unseen", {&collect}));
        collect.ReadOutput(milliseconds(1500));
        // Nothing else on standard error, and the notice not said again.
        const std::vector<std::string> notices = NoticesOf(collect.Err(), prefix);
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.front(), first);
        EXPECT_TRUE(NoneSaidTwiceInARow(notices)) << collect.Err();
        EXPECT_EQ(notices.size(), fixture::Lines(collect.Err()).size()) << collect.Err();
        collect.Signal(SIGTERM);
        EXPECT_EQ(collect.WaitForExit(), 0);
    }
}

}  // namespace
