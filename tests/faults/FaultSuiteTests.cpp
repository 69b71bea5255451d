// Faults that a real tree meets, each on a real fixture: the program must go
// on working, collect every file that it still can, and report what it
// could not copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FaultFixture.h"
#include "Privileges.h"
#include "QueueOverflow.h"
#include "SmallDisk.h"
#include "UserNamespace.h"

namespace {

using faults::Ending;
using faults::Faults;
using faults::FloodQueue;
using faults::OverflowProbe;
using faults::Report;

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The big file's copy fails in the middle and says so, and leaves neither a
// cut copy nor a temporary file behind. Where a failed copy ends the pass,
// the files after it wait and every pass tries it again; otherwise the
// small ones are collected meanwhile, the error is said once, and no pass
// tries it again while the room could not take it. Once room is freed, the
// next ticks copy it, with no change in the tree.
TEST_F(Faults, DiskFullInTheMiddleOfAFileThenSpaceFreed) {
    fixture::SmallDisk disk(tree.Path("small-disk"));
    result = disk.Path();
    Arm();
    for (int i = 0; i < 10; ++i) Write("small-" + std::to_string(i));
    const std::string big(300 * 1024, 'b');
    fixture::WriteFile(InTarget("big"), big);
    if (rules.failedCopyEndsThePass) {
        ASSERT_FALSE(TickUntilAllCollected(std::chrono::seconds(2)));
        ASSERT_GT(ReportCount(), 0);
    } else {
        ASSERT_TRUE(TickUntil([&] { return AllCollected() && ReportCount() > 0; }));
        ASSERT_TRUE(TickUntilQuiet());
        ASSERT_EQ(ReportCount(), 1);
    }
    const Report& error = watch->Reports()[0];
    EXPECT_EQ(error.error, ENOSPC);
    EXPECT_EQ(error.path, InResult("big"));
    for (const std::string& name : fixture::ListNames(result)) EXPECT_EQ(wanted.count(name), 1u) << name;
    disk.Grow();
    wanted["big"] = big;
    EXPECT_TRUE(TickUntilAllCollected());
    if (!rules.failedCopyEndsThePass) {
        EXPECT_EQ(ReportCount(), 1);
    }
    Settle();
}

// The copies hold each file as it stands once the watch has heard of it,
// and a file gone before its copy is no error.
TEST_F(Faults, SourceDeletedTruncatedOrGrownBetweenScanAndCopy) {
    Arm();
    for (const char* name : {"keep-1", "keep-2", "deleted", "truncated", "grown"}) Write(name);
    watch->AfterListing([&] {
        fixture::RemoveFile(InTarget("deleted"));
        fixture::WriteFile(InTarget("truncated"), "t");
        fixture::WriteFile(InTarget("grown"), std::string(100000, 'g'));
    });
    wanted.erase("deleted");  // gone before its turn: nothing to collect
    wanted["truncated"] = "t";
    wanted["grown"] = std::string(100000, 'g');
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_FALSE(watch->IsStepPending());
    ASSERT_TRUE(TickUntilQuiet());
    EXPECT_EQ(ReportCount(), 0);
    EXPECT_TRUE(AllCollected());
    EXPECT_EQ(fixture::ReadFile(InResult("truncated")), "t");
    EXPECT_EQ(fixture::ReadFile(InResult("grown")), std::string(100000, 'g'));
    EXPECT_FALSE(fixture::Exists(InResult("deleted")));
    Settle();
}

// Unreadable to the user the watch runs as: passed over, as a pass of the
// whole tree passes over it, without an error (and named where the program
// names such files, once however many passes meet them); once their owner
// opens them, the watch hears of it and the next pass takes them.
TEST_F(Faults, UnreadableSourceAndSubdirectory) {
    fixture::MakeDir(InTarget("locked"));
    fixture::MakeDir(InTarget("open"));
    Write("secret");
    Write("locked/inside");
    wanted["readable"] = "readable";  // written once the watch is armed
    for (const char* owned : {"secret", "locked", "open"})
        ASSERT_EQ(chown(InTarget(owned).c_str(), fixture::kNobody, fixture::kNobody), 0);
    for (const char* closed : {"secret", "locked"}) ASSERT_EQ(chmod(InTarget(closed).c_str(), 0), 0);
    chmod(result.c_str(), 0777);
    const int status = fixture::RunUnprivileged([&] {
        const auto w = driver->NewWatch();
        if (!ArmWatch(*w)) return 2;
        fixture::WriteFile(InTarget("open/readable"), "readable");
        if (!TickUntil(*w, [&] { return fixture::Exists(InResult("readable")); })) return 3;
        if (!w->TickUntilQuiet()) return 4;
        // A pass of the whole tree, which meets them again.
        if (!w->PassOverWholeTree()) return 9;
        if (!w->Reports().empty() || w->Ended(Ending::failed)) return 5;
        if (fixture::Exists(InResult("secret")) || fixture::Exists(InResult("inside"))) return 6;
        if (rules.namesUnreadableFiles && Sorted(w->Unreadable()) != Sorted({InTarget("locked"), InTarget("secret")}))
            return 10;
        if (chmod(InTarget("secret").c_str(), 0644) != 0 || chmod(InTarget("locked").c_str(), 0755) != 0) return 7;
        if (!TickUntil(*w, [&] { return AllCollected(); })) return 8;
        return w->Unreadable().size() == (rules.namesUnreadableFiles ? 2u : 0u) ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

// The copies that the vanished result could not take are errors where the
// program watches the result, and passed over otherwise; either way no pass
// runs while nothing changes. A result made again is filled with
// everything: with no change in the tree where the result is watched, by
// the next change otherwise.
TEST_F(Faults, ResultDirectoryRemovedDuringAPass) {
    Arm();
    Write("a");
    Write("b");
    watch->AfterListing([&] { fixture::RemoveTree(result); });
    ASSERT_TRUE(TickUntil(
        [&] { return !watch->IsStepPending() && (!rules.watchesTheResult || watch->Ended(Ending::noResult)); }));
    EXPECT_FALSE(fixture::Exists(result));
    EXPECT_EQ(ReportCount(), rules.watchesTheResult ? 2 : 0);
    for (const Report& error : watch->Reports()) EXPECT_EQ(error.path.rfind(result + "/", 0), 0u) << error.path;
    EXPECT_FALSE(TickOnce());
    fixture::MakeDir(result);
    if (!rules.watchesTheResult) Write("c");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// Moved away and back while the tree changes: the passes meanwhile find no
// result, and the one that finds it again takes what they could not (where
// the result is not watched, once the tree changes again).
TEST_F(Faults, ResultMovedAwayAndBackWhileTheTreeChanges) {
    Arm();
    Write("before");
    ASSERT_TRUE(TickUntilAllCollected());
    ASSERT_TRUE(TickUntilQuiet());
    ASSERT_EQ(rename(result.c_str(), (result + ".away").c_str()), 0);
    Write("meanwhile");
    if (rules.watchesTheResult) {
        ASSERT_TRUE(TickUntil([&] { return watch->Ended(Ending::noResult); }));
    }
    ASSERT_TRUE(TickUntilQuiet());
    ASSERT_EQ(rename((result + ".away").c_str(), result.c_str()), 0);
    if (!rules.watchesTheResult) Write("after");
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

TEST_F(Faults, TargetRemovedAndCreatedAgain) {
    Arm();
    Write("before");
    ASSERT_TRUE(TickUntilAllCollected());
    fixture::RemoveTree(target);
    TickOnce();
    fixture::MakeDir(target);
    Write("after");
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

TEST_F(Faults, BurstOfTenThousandFilesInNewNestedDirectories) {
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
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

TEST_F(Faults, InotifyQueueOverflow) {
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
// Under it the watch looks at the whole tree; once the tree fits the limit
// again, the watch takes all of it, and changes alone make passes.
TEST_F(Faults, InotifyWatchesRunOut) {
    QM_SKIP_UNDER_THREAD_SANITIZER();
    for (int d = 0; d < 30; ++d) {
        fixture::MakeDir(InTarget("d" + std::to_string(d)));
        wanted["in-d" + std::to_string(d)] = "in-d" + std::to_string(d);
    }
    wanted["after"] = "after";
    const int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Watches(10), [&] {
        const auto w = driver->NewWatch();
        if (!ArmWatch(*w)) return 2;
        int error = 0;
        if (w->Limit(&error) != WatchLimit::watches || error != ENOSPC) return 3;
        // Most of these directories could get no watch.
        for (int d = 0; d < 30; ++d) {
            const std::string name = "in-d" + std::to_string(d);
            fixture::WriteFile(InTarget("d" + std::to_string(d) + "/" + name), name);
        }
        if (!TickUntil(*w, [&] { return Collected() == 30; })) return 4;
        if (w->Limit(&error) != WatchLimit::watches || error != ENOSPC) return 5;
        for (int d = 1; d < 30; ++d) {
            const std::string dir = InTarget("d" + std::to_string(d));
            fixture::RemoveFile(dir + "/in-d" + std::to_string(d));
            if (rmdir(dir.c_str()) != 0) return 6;
        }
        if (!TickUntil(*w, [&] { return w->Limit(&error) == WatchLimit::none; })) return 7;
        if (error != 0) return 8;
        if (!w->TickUntilQuiet()) return 9;
        fixture::WriteFile(InTarget("d0/after"), "after");
        return TickUntil(*w, [&] { return Collected() == 31; }) ? 0 : 10;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

TEST_F(Faults, LinkCycle) {
    fixture::MakeDir(InTarget("a"));
    ASSERT_EQ(symlink("..", InTarget("a/up").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), InTarget("a/root").c_str()), 0);
    Arm();
    Write("a/file");
    EXPECT_TRUE(TickUntilAllCollected());
    // The links are entries, not ways back into the tree: the file is known
    // by one path, and the index holds the two directories alone.
    std::vector<std::string> named;
    for (const std::string& path : watch->FilesKnown())
        if (Base(path) == "file") named.push_back(path);
    EXPECT_EQ(named, std::vector<std::string>{"a/file"});
    if (const auto directories = watch->DirectoriesIndexed()) {
        EXPECT_EQ(*directories, 2u);
    }
    Settle();
}

TEST_F(Faults, NamesWithNewlineBackslashColonAndInvalidUtf8) {
    Arm();
    fixture::MakeDir(InTarget("odd\\dir:"));
    fixture::MakeDir(InTarget("\xc3\x28-dir\n"));
    for (const char* name : {"new\nline", "back\\slash", "co:lon", "\xff\xfe-not-utf8", "odd\\dir:/inside\x80",
                             "\xc3\x28-dir\n/deeper\xed\xa0\x80"})
        Write(name);
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

// Where the program copies such a file: whole, in bounded memory, its holes
// kept. Otherwise the pass copies what stands before the huge file in the
// scan, then ends with a file error that names no file; what stands after
// it waits.
TEST_F(Faults, AFileOfFourGibibytes) {
    Arm();
    for (int i = 0; i < 20; ++i) Write("small-" + std::to_string(i));
    constexpr off_t kSize = 4LL << 30;
    fixture::WriteFile(InTarget("huge"), "huge");
    ASSERT_EQ(truncate(InTarget("huge").c_str(), kSize), 0);  // sparse: no disk used
    if (rules.copiesFilesOfFourGibibytes) {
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
        EXPECT_EQ(ReportCount(), 0);
        Settle();
        ++expected;
        collected += hugeCollected();
        return;
    }
    std::map<std::string, std::string> before;
    for (const std::string& path : watch->FilesKnown()) {
        if (path == "huge") break;
        before[Base(path)] = Base(path);
    }
    ASSERT_TRUE(TickUntil([&] { return ReportCount() > 0; }));
    const Report& error = watch->Reports()[0];
    EXPECT_EQ(error.cause, FileErrorCauses::badSeek);
    EXPECT_EQ(error.path, "");
    EXPECT_NE(error.text.find("無題のﾌｧｲﾙ"), std::string::npos);
    wanted = before;
    Settle();
    EXPECT_EQ(collected, expected);
}

}  // namespace
