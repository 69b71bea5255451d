// Faults that a real tree meets, each on a real fixture, met by the Linux
// programs' watch: it must go on working and collect every file that it
// still can, and report what it could not copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "LinuxFaultFixture.h"
#include "Privileges.h"
#include "QueueOverflow.h"
#include "SmallDisk.h"
#include "UserNamespace.h"

namespace {

using faults::FloodQueue;
using faults::OverflowProbe;

using faults::FaultWatch;
using faults::LinuxFaults;

// The big file's copy fails once, in the middle, and says so; the small ones
// are collected meanwhile; no pass tries it again while the room could not
// take it, and the first tick after room is freed copies it, with no change
// in the tree.
TEST_F(LinuxFaults, DiskFullInTheMiddleOfAFileThenSpaceFreed) {
    fixture::SmallDisk disk(tree.Path("small-disk"));
    result = disk.Path();
    Arm();
    for (int i = 0; i < 10; ++i) Write("small-" + std::to_string(i));
    const std::string big(300 * 1024, 'b');
    fixture::WriteFile(InTarget("big"), big);
    ASSERT_TRUE(TickUntil([&] { return AllCollected() && reports > 0; }));
    ASSERT_TRUE(TickUntilQuiet());
    ASSERT_EQ(reports, 1);
    EXPECT_EQ(errors[0].error, ENOSPC);
    EXPECT_EQ(errors[0].path, InResult("big"));
    // No cut copy, and no temporary file left behind.
    EXPECT_EQ(fixture::ListNames(result).size(), 10u);
    disk.Grow();
    wanted["big"] = big;
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(reports, 1);
    Settle();
}

TEST_F(LinuxFaults, SourceDeletedTruncatedOrGrownBetweenScanAndCopy) {
    Arm();
    for (const char* name : {"keep-1", "keep-2", "deleted", "truncated", "grown"}) Write(name);
    hook.afterListing = [&] {
        fixture::RemoveFile(InTarget("deleted"));
        fixture::WriteFile(InTarget("truncated"), "t");
        fixture::WriteFile(InTarget("grown"), std::string(100000, 'g'));
    };
    wanted.erase("deleted");  // gone before its turn: nothing to collect
    wanted["truncated"] = "t";
    wanted["grown"] = std::string(100000, 'g');
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_FALSE(hook.afterListing);  // the hook ran
    // The copies hold each file as it stands once the watch has heard of
    // it, and a file gone before its copy is no error.
    ASSERT_TRUE(TickUntilQuiet());
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(Collected(), 4);
    EXPECT_FALSE(fixture::Exists(InResult("deleted")));
    Settle();
}

// Unreadable to the user the watch runs as: passed over as a full pass
// passes over it, without an error, but named, once however many passes
// meet it; once their owner opens them, the watch hears of it and the next
// pass takes them.
TEST_F(LinuxFaults, UnreadableSourceAndSubdirectory) {
    fixture::MakeDir(InTarget("locked"));
    fixture::MakeDir(InTarget("open"));
    Write("open/readable");
    Write("secret");
    Write("locked/inside");
    for (const char* owned : {"secret", "locked"}) {
        ASSERT_EQ(chown(InTarget(owned).c_str(), fixture::kNobody, fixture::kNobody), 0);
        ASSERT_EQ(chmod(InTarget(owned).c_str(), 0), 0);
    }
    chmod(result.c_str(), 0777);
    const int status = fixture::RunUnprivileged([&] {
        FaultWatch unprivileged(since);
        if (!ArmWatch(unprivileged)) return 2;
        if (!TickUntil(unprivileged, [&] { return fixture::Exists(InResult("readable")); })) return 3;
        if (!TickUntilQuiet(unprivileged)) return 4;
        if (reports != 0 || unprivileged.Ended(PassOutcome::failed)) return 5;
        if (fixture::Exists(InResult("secret")) || fixture::Exists(InResult("inside"))) return 6;
        // A pass of the whole tree, which meets them again.
        unprivileged.SetPollInterval(1);
        const size_t passes = unprivileged.endings.size();
        if (!TickUntil(unprivileged, [&] { return unprivileged.endings.size() > passes; })) return 9;
        unprivileged.SetPollInterval(0);
        if (fixture::Sorted(unreadable) != fixture::Sorted({InTarget("locked"), InTarget("secret")})) return 10;
        if (chmod(InTarget("secret").c_str(), 0644) != 0 || chmod(InTarget("locked").c_str(), 0755) != 0) return 7;
        if (!TickUntil(unprivileged, [&] { return AllCollected(); })) return 8;
        return unreadable.size() == 2 ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

// The copies that the vanished result could not take are errors; the watch
// then waits for a result without scanning, and one made again is filled
// with everything, with no change in the tree.
TEST_F(LinuxFaults, ResultDirectoryRemovedDuringAPass) {
    Arm();
    Write("a");
    Write("b");
    hook.afterListing = [&] { fixture::RemoveTree(result); };
    ASSERT_TRUE(TickUntil([&] { return watch.Ended(PassOutcome::noResult); }));
    EXPECT_FALSE(hook.afterListing);
    EXPECT_EQ(reports, 2);
    for (const PassError& error : errors) EXPECT_EQ(error.path.rfind(result + "/", 0), 0u) << error.path;
    EXPECT_FALSE(TickOnce());
    fixture::MakeDir(result);
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// Moved away and back while the tree changes: the passes meanwhile find no
// result, and the one that finds it again takes what they could not.
TEST_F(LinuxFaults, ResultMovedAwayAndBackWhileTheTreeChanges) {
    Arm();
    Write("before");
    ASSERT_TRUE(TickUntilAllCollected());
    ASSERT_TRUE(TickUntilQuiet());
    ASSERT_EQ(rename(result.c_str(), (result + ".away").c_str()), 0);
    Write("meanwhile");
    ASSERT_TRUE(TickUntil([&] { return watch.Ended(PassOutcome::noResult); }));
    ASSERT_TRUE(TickUntilQuiet());
    ASSERT_EQ(rename((result + ".away").c_str(), result.c_str()), 0);
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(reports, 0);
    Settle();
}

TEST_F(LinuxFaults, TargetRemovedAndCreatedAgain) {
    Arm();
    Write("before");
    ASSERT_TRUE(TickUntilAllCollected());
    fixture::RemoveTree(target);
    TickOnce();
    fixture::MakeDir(target);
    Write("after");
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(reports, 0);
    Settle();
}

TEST_F(LinuxFaults, BurstOfTenThousandFilesInNewNestedDirectories) {
    Arm();
    for (int a = 0; a < 10; ++a) {
        std::string outer = "n" + std::to_string(a);
        fixture::MakeDir(InTarget(outer));
        for (int b = 0; b < 10; ++b) {
            std::string inner = outer + "/m" + std::to_string(b);
            fixture::MakeDir(InTarget(inner));
            for (int f = 0; f < 100; ++f)
                Write(inner + "/f" + std::to_string(a) + "-" + std::to_string(b) + "-" + std::to_string(f));
        }
        TickOnce();  // passes run while the burst goes on
    }
    EXPECT_TRUE(TickUntilAllCollected(std::chrono::seconds(60)));
    EXPECT_EQ(reports, 0);
    Settle();
}

TEST_F(LinuxFaults, InotifyQueueOverflow) {
    Arm();
    // Every process of the user shares its watches on the machine: others
    // may hold them all for a while.
    std::unique_ptr<OverflowProbe> probe;
    ASSERT_TRUE(fixture::WaitUntil(
        [&] {
            probe = std::make_unique<OverflowProbe>(target);
            return probe->IsWatching();
        },
        {}, std::chrono::seconds(60)));
    // More events than a queue holds, before any poll reads one.
    Write("fill-a");
    Write("fill-b");
    ASSERT_TRUE(FloodQueue(InTarget("fill-a"), InTarget("fill-b")));
    // The directories made after them are never reported, and so get no
    // watch but from the walk that follows the overflow.
    for (int d = 0; d < 10; ++d) {
        fixture::MakeDir(InTarget("d" + std::to_string(d)));
        for (int f = 0; f < 20; ++f)
            Write("d" + std::to_string(d) + "/f" + std::to_string(d) + "-" + std::to_string(f));
    }
    ASSERT_TRUE(probe->Overflowed());
    EXPECT_TRUE(TickUntilAllCollected());
    // The walk after the overflow put watches on the new directories too:
    // a write in one is heard.
    ASSERT_TRUE(TickUntilQuiet());
    Write("d3/late");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// The limit is a user namespace's own, where nothing else holds a watch.
// Under it every tick may pass over the whole tree (at an interval of the
// passes' cost); once the tree fits the limit again, a pass watches all of
// it, and events alone make passes due.
TEST_F(LinuxFaults, InotifyWatchesRunOut) {
    QM_SKIP_UNDER_THREAD_SANITIZER();
    for (int d = 0; d < 30; ++d) {
        fixture::MakeDir(InTarget("d" + std::to_string(d)));
        wanted["in-d" + std::to_string(d)] = "in-d" + std::to_string(d);
    }
    wanted["after"] = "after";
    const int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Watches(10), [&] {
        FaultWatch limited(since);
        if (!ArmWatch(limited)) return 2;
        int error = 0;
        if (limited.Limit(&error) != WatchLimit::watches || error != ENOSPC) return 3;
        // Most of these directories could get no watch.
        for (int d = 0; d < 30; ++d) {
            const std::string name = "in-d" + std::to_string(d);
            fixture::WriteFile(InTarget("d" + std::to_string(d) + "/" + name), name);
        }
        if (!TickUntil(limited, [&] { return Collected() == 30; })) return 4;
        for (int d = 1; d < 30; ++d) {
            const std::string dir = InTarget("d" + std::to_string(d));
            fixture::RemoveFile(dir + "/in-d" + std::to_string(d));
            if (rmdir(dir.c_str()) != 0) return 6;
        }
        if (!TickUntil(limited, [&] { return limited.Limit(&error) == WatchLimit::none; })) return 7;
        if (error != 0) return 8;
        if (!TickUntilQuiet(limited)) return 9;
        fixture::WriteFile(InTarget("d0/after"), "after");
        return TickUntil(limited, [&] { return Collected() == 31; }) ? 0 : 10;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

TEST_F(LinuxFaults, LinkCycle) {
    fixture::MakeDir(InTarget("a"));
    ASSERT_EQ(symlink("..", InTarget("a/up").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), InTarget("a/root").c_str()), 0);
    Arm();
    Write("a/file");
    EXPECT_TRUE(TickUntilAllCollected());
    // The links are entries, not ways back into the tree: the file is known
    // by one path.
    const CandidateList* found = watch.GetCollector().Index().CandidatesOf("file");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(RelativeOf((*found)[0], "file"), "a/file");
    EXPECT_EQ(watch.GetCollector().Index().Directories(), 2u);
    Settle();
}

TEST_F(LinuxFaults, NamesWithNewlineBackslashColonAndInvalidUtf8) {
    Arm();
    fixture::MakeDir(InTarget("odd\\dir:"));
    fixture::MakeDir(InTarget("\xc3\x28-dir\n"));
    for (const char* name : {"new\nline", "back\\slash", "co:lon", "\xff\xfe-not-utf8", "odd\\dir:/inside\x80",
                             "\xc3\x28-dir\n/deeper\xed\xa0\x80"})
        Write(name);
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(reports, 0);
    Settle();
}

// Copied whole, in bounded memory, its holes kept: no size limit on Linux.
TEST_F(LinuxFaults, AFileOfFourGibibytes) {
    Arm();
    for (int i = 0; i < 20; ++i) Write("small-" + std::to_string(i));
    constexpr off_t kSize = 4LL << 30;
    fixture::WriteFile(InTarget("huge"), "huge");
    ASSERT_EQ(truncate(InTarget("huge").c_str(), kSize), 0);  // sparse: no disk used
    const auto hugeCollected = [&] {
        struct stat st;
        char head[4];
        const int fd = open(InResult("huge").c_str(), O_RDONLY | O_CLOEXEC);
        const bool whole = fd >= 0 && fstat(fd, &st) == 0 && st.st_size == kSize &&
                           st.st_blocks * 512 < 64 * 1024 * 1024 && pread(fd, head, 4, 0) == 4 &&
                           std::string(head, 4) == "huge";
        if (fd >= 0) close(fd);
        return whole;
    };
    EXPECT_TRUE(TickUntil([&] { return AllCollected() && hugeCollected(); }));
    EXPECT_EQ(reports, 0);
    Settle();
    ++expected;
    collected += hugeCollected();
}

}  // namespace
