// The arm that a stop can end: the window arms on a worker thread and stops
// it when it closes, so an ended arm must hold nothing afterwards.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "TempTree.h"
#include "TreeWatch.h"

namespace {

using fixture::TempTree;

// The open descriptors of this process, and the watches its inotify
// instances hold, as /proc tells them.
struct Descriptors {
    int open = 0;
    int inotifyWatches = 0;
};

Descriptors CountDescriptors() {
    Descriptors count;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return count;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        ++count.open;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + d->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) < 0 || std::string(target) != "anon_inode:inotify")
            continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + d->d_name);
        for (std::string line; std::getline(info, line);) count.inotifyWatches += line.rfind("inotify wd:", 0) == 0;
    }
    closedir(dir);
    return count.open > 0 ? Descriptors{count.open - 1, count.inotifyWatches} : count;  // less the listing's own
}

TreeWatchOptions Stoppable(const std::atomic<bool>* stop) {
    TreeWatchOptions options;
    options.stop = stop;
    return options;
}

// 100 directories of 100 each: an arm long enough to be stopped halfway.
void MakeWideTree(const std::string& root) {
    for (int a = 0; a < 100; ++a) {
        const std::string outer = fixture::Join(root, "d" + std::to_string(a));
        fixture::MakeDir(outer);
        for (int b = 0; b < 100; ++b) fixture::MakeDir(fixture::Join(outer, "e" + std::to_string(b)));
    }
}

TEST(StoppableArm, AStopAlreadyAskedArmsNothing) {
    TempTree tree;
    const Descriptors before = CountDescriptors();
    const std::atomic<bool> stop{true};
    std::unique_ptr<TreeWatch> watch;
    EXPECT_EQ(TreeWatch::Arm(tree.Root(), Stoppable(&stop), watch), ECANCELED);
    EXPECT_EQ(watch, nullptr);
    const Descriptors after = CountDescriptors();
    EXPECT_EQ(after.open, before.open);
}

TEST(StoppableArm, AStopAskedDuringTheWalkEndsItAndLeavesNothingHeld) {
    TempTree tree;
    MakeWideTree(tree.Root());
    const Descriptors before = CountDescriptors();
    std::atomic<bool> stop{false};
    // Asks for the stop once the walk has put its first watches; it looks
    // often, so that the walk is far from its end when it does.
    std::thread stopper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CountDescriptors().inotifyWatches - before.inotifyWatches < 50 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
    });
    std::unique_ptr<TreeWatch> watch;
    const int error = TreeWatch::Arm(tree.Root(), Stoppable(&stop), watch);
    stopper.join();
    EXPECT_EQ(error, ECANCELED);
    EXPECT_EQ(watch, nullptr);
    const Descriptors after = CountDescriptors();
    EXPECT_EQ(after.open, before.open);
    EXPECT_EQ(after.inotifyWatches, before.inotifyWatches);
}

TEST(StoppableArm, WithoutAStopItWatchesTheWholeTree) {
    TempTree tree;
    MakeWideTree(tree.Root());
    const std::atomic<bool> stop{false};
    for (const std::atomic<bool>* flag : {&stop, static_cast<const std::atomic<bool>*>(nullptr)}) {
        std::unique_ptr<TreeWatch> watch;
        ASSERT_EQ(TreeWatch::Arm(tree.Root(), Stoppable(flag), watch), 0);
        EXPECT_FALSE(watch->Poll());
        EXPECT_EQ(watch->WatchedDirectories(), 1u + 100 + 100 * 100);
        fixture::WriteFile(tree.Path("d99/e99/deep"), "x");
        EXPECT_TRUE(watch->Poll());
        EXPECT_EQ(watch->Limit(), WatchLimit::none);
    }
}

}  // namespace
