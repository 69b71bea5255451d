// The arm of the watch as a script sees it: the line that says the watch is
// armed comes once every directory is watched, so a script that waits for it
// may write at once; and a stop signal during a long arm ends the command
// at once, with its totals, rather than after the arm.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "DirectoryArguments.h"
#include "TempTree.h"
#include "TestMounts.h"

namespace {

using fixture::CollectProcess;
using fixture::TempTree;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// groups × each directories below root, as root/gG/dD.
void MakeDirectories(const std::string& root, int groups, int each) {
    for (int g = 0; g < groups; ++g) {
        const std::string group = root + "/g" + std::to_string(g);
        fixture::MakeDir(group);
        for (int d = 0; d < each; ++d) fixture::MakeDir(group + "/d" + std::to_string(d));
    }
}

// The watches a process holds in its inotify instances, from /proc.
size_t WatchesOf(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* directory = opendir(fds.c_str());
    if (directory == nullptr) return 0;
    size_t watches = 0;
    while (const dirent* entry = readdir(directory)) {
        char link[64] = {};
        if (readlink((fds + "/" + entry->d_name).c_str(), link, sizeof link - 1) <= 0) continue;
        if (std::string(link) != "anon_inode:inotify") continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
        for (std::string line; std::getline(info, line);) watches += line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
    }
    closedir(directory);
    return watches;
}

TEST(Arm, AScriptThatWaitsForTheWatchingLineMayWriteAtOnceAnywhereInTheTree) {
    TempTree tree;
    std::string root, error;
    ASSERT_TRUE(ResolvePath(tree.Root(), root, error)) << error;
    const std::string target = root + "/src", result = root + "/out";
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    constexpr int kGroups = 50, kEach = 100;
    MakeDirectories(target, kGroups, kEach);

    CollectProcess collect({target, result});
    ASSERT_TRUE(collect.WaitForLine("Watching '" + target + "'", seconds(30))) << collect.Err();
    // Into the first and the last directories of each group, whichever the
    // arm walked last: each is watched already. Stamped an hour ahead, since
    // a file written within the start's own second is not collected.
    std::vector<std::string> names;
    for (int g = 0; g < kGroups; ++g) {
        for (int d : {0, kEach - 1}) {
            const std::string name = "g" + std::to_string(g) + "d" + std::to_string(d) + ".txt";
            fixture::WriteFileAt(target + "/g" + std::to_string(g) + "/d" + std::to_string(d) + "/" + name, name,
                                 fixture::Now() + 3600);
            names.push_back(name);
        }
    }
    EXPECT_TRUE(fixture::WaitUntil(
        [&] {
            for (const std::string& name : names)
                if (!fixture::Exists(result + "/" + name)) return false;
            return true;
        },
        [&] { collect.ReadOutput(milliseconds(20)); }))
        << fixture::SortedNames(result).size() << " of " << names.size() << " collected";
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
}

// Over FUSE every directory costs the arm a few round trips to the daemon,
// so a tree of some ten thousand directories takes seconds to arm; each
// run mounts the tree afresh, so that none finds the kernel's caches warm.
class LongArm : public testing::Test {
protected:
    LongArm() {
        std::string error;
        if (!ResolvePath(tree.Root(), root, error)) throw std::runtime_error(error);
        fixture::MakeDir(root + "/source");
        fixture::MakeDir(root + "/out");
    }
    // The command on a fresh mirror of the source tree.
    void Start() {
        process.reset();
        mirror.reset();
        mirror = std::make_unique<fixture::FuseMirror>(root + "/source", root + "/tree");
        process = std::make_unique<CollectProcess>(std::vector<std::string>{root + "/tree", root + "/out"});
    }

    TempTree tree;
    std::string root;
    std::unique_ptr<fixture::FuseMirror> mirror;
    std::unique_ptr<CollectProcess> process;
};

TEST_F(LongArm, AStopDuringItEndsTheCommandAtOnceWithStatusZeroAndItsTotals) {
    // Generous for a stop that takes a fraction of a second, and short of
    // what the arm alone takes, which is measured first.
    constexpr auto kStopBound = seconds(2);
    int groups = 150;
    constexpr int kEach = 200;
    MakeDirectories(root + "/source", groups, kEach);
    Clock::duration armAlone{};
    for (;;) {
        Start();
        const Clock::time_point started = Clock::now();
        ASSERT_TRUE(process->WaitForLine("Watching '", seconds(120))) << process->Err();
        armAlone = Clock::now() - started;
        process->Signal(SIGTERM);
        EXPECT_EQ(process->WaitForExit(), 0);
        // A machine that arms faster is given a bigger tree, up to twice this
        // one: a stop heard only at the arm's end would then still miss the
        // bound by far.
        if (armAlone > 2 * kStopBound || groups >= 300) break;
        MakeDirectories(root + "/source/more" + std::to_string(groups), groups, kEach);
        groups *= 2;
    }
    ASSERT_GT(armAlone, 2 * kStopBound) << "the arm of " << groups * kEach << " directories took only "
                                        << std::chrono::duration_cast<milliseconds>(armAlone).count() << " ms";

    Start();
    // Well into the arm, and far from its end.
    ASSERT_TRUE(fixture::WaitUntil([&] { return WatchesOf(process->Pid()) >= 1000; },
                                   [&] { process->ReadOutput(milliseconds(5)); }, seconds(60)));
    const Clock::time_point signalled = Clock::now();
    process->Signal(SIGTERM);
    const int status = process->WaitForExit(seconds(60));
    const auto took = Clock::now() - signalled;
    EXPECT_EQ(status, 0);
    RecordProperty("arm_ms", static_cast<int>(std::chrono::duration_cast<milliseconds>(armAlone).count()));
    RecordProperty("stop_ms", static_cast<int>(std::chrono::duration_cast<milliseconds>(took).count()));
    EXPECT_LT(took, kStopBound) << "the stop took " << std::chrono::duration_cast<milliseconds>(took).count()
                                << " ms; the arm alone takes "
                                << std::chrono::duration_cast<milliseconds>(armAlone).count() << " ms";
    // Never armed, no pass: the totals alone.
    EXPECT_EQ(process->Out(), "Stopped after 0 passes: copied 0 files, 0 bytes in all\n");
    EXPECT_EQ(process->Err(), "");
}

}  // namespace
