// Faults that a real tree meets, each on a real fixture: the program must go
// on working and collect every file that it still can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CException.h"
#include "ChangeNotification_linux.h"
#include "FaultFixture.h"
#include "Privileges.h"
#include "QueueOverflow.h"
#include "SmallDisk.h"
#include "TempTree.h"
#include "UserNamespace.h"

namespace {

using faults::FloodQueue;
using faults::OverflowProbe;

using faults::Faults;
using fixture::Join;

TEST_F(Faults, DiskFullInTheMiddleOfAFileThenSpaceFreed) {
    fixture::SmallDisk disk(tree.Path("small-disk"));
    result = disk.Path();
    Arm();
    for (int i = 0; i < 10; ++i) Write("small-" + std::to_string(i));
    fixture::WriteFile(InTarget("big"), std::string(300 * 1024, 'b'));
    ASSERT_FALSE(TickUntilAllCollected(std::chrono::seconds(2)));
    EXPECT_GT(reports, 0);
    EXPECT_FALSE(fixture::Exists(Join(result, "big")));  // no truncated copy
    disk.Grow();
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(fixture::ReadFile(Join(result, "big")), std::string(300 * 1024, 'b'));
    Settle();
}

TEST_F(Faults, SourceDeletedTruncatedOrGrownBetweenScanAndCopy) {
    Arm();
    for (const char* name : {"keep-1", "keep-2", "deleted", "truncated", "grown"}) Write(name);
    engine.afterScan = [&](CStringList&) {
        fixture::RemoveFile(InTarget("deleted"));
        fixture::WriteFile(InTarget("truncated"), "t");
        fixture::WriteFile(InTarget("grown"), std::string(100000, 'g'));
    };
    wanted.erase("deleted");  // gone before its turn: nothing to collect
    wanted.erase("truncated");
    wanted.erase("grown");
    fixture::WriteFile(InTarget("trigger"), "trigger");
    wanted.insert("trigger");
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_EQ(reports, 0);
    // Copies carry the content as it was when each file's turn came.
    EXPECT_EQ(fixture::ReadFile(Join(result, "truncated")), "t");
    EXPECT_EQ(fixture::ReadFile(Join(result, "grown")), std::string(100000, 'g'));
    EXPECT_FALSE(fixture::Exists(Join(result, "deleted")));
    Settle();
}

TEST_F(Faults, UnreadableSourceAndSubdirectory) {
    fixture::MakeDir(InTarget("locked"));
    fixture::MakeDir(InTarget("open"));
    Write("open/readable");
    Write("secret");
    Write("locked/inside");
    chmod(InTarget("secret").c_str(), 0);
    chmod(InTarget("locked").c_str(), 0);
    chmod(result.c_str(), 0777);
    int status = fixture::RunUnprivileged([&] {
        TestEngine unprivileged;
        unprivileged.CopyChangedFiles(target.c_str(), result.c_str(), engine.m_timeStart);
        return 0;
    });
    EXPECT_EQ(status, 0);  // no error, no crash
    EXPECT_EQ(fixture::ReadFile(Join(result, "readable")), "readable");
    EXPECT_FALSE(fixture::Exists(Join(result, "secret")));
    EXPECT_FALSE(fixture::Exists(Join(result, "inside")));
    // Once readable again, the next pass takes them.
    chmod(InTarget("secret").c_str(), 0644);
    chmod(InTarget("locked").c_str(), 0755);
    engine.CopyChangedFiles(target.c_str(), result.c_str(), engine.m_timeStart);
    Settle();
}

TEST_F(Faults, ResultDirectoryRemovedDuringAPass) {
    Arm();
    Write("a");
    Write("b");
    engine.afterScan = [&](CStringList&) { fixture::RemoveTree(result); };
    ASSERT_TRUE(fixture::WaitUntil([&] { return !fixture::Exists(result); }, [&] { engine.Tick(); }));
    EXPECT_EQ(reports, 0);
    fixture::MakeDir(result);
    Write("c");  // the next change collects everything again
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

TEST_F(Faults, TargetRemovedAndCreatedAgain) {
    Arm();
    Write("before");
    ASSERT_TRUE(TickUntilAllCollected());
    fixture::RemoveTree(target);
    engine.Tick();
    fixture::MakeDir(target);
    Write("after");
    EXPECT_TRUE(TickUntilAllCollected());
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
        engine.Tick();  // passes run while the burst goes on
    }
    EXPECT_TRUE(TickUntilAllCollected(std::chrono::seconds(60)));
    Settle();
}

TEST_F(Faults, InotifyQueueOverflow) {
    Arm();
    OverflowProbe probe(target);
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
    ASSERT_TRUE(probe.Overflowed());
    EXPECT_TRUE(TickUntilAllCollected());
    // The walk after the overflow put watches on the new directories too.
    for (int i = 0; i < 3; ++i) engine.Tick();
    Write("d3/late");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

TEST_F(Faults, InotifyWatchesRunOut) {
    for (int d = 0; d < 30; ++d) {
        fixture::MakeDir(InTarget("d" + std::to_string(d)));
        wanted.insert("in-d" + std::to_string(d));
    }
    // The limit is a user namespace's own, where nothing else holds a watch.
    int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Watches(10), [&] {
        TestEngine unprivileged;
        unprivileged.m_timeStart = engine.m_timeStart;
        unprivileged.ProposeResultDirectory(result.c_str());
        unprivileged.ProposeTargetDirectory(target.c_str());
        if (unprivileged.m_hChange == INVALID_HANDLE_VALUE) return 2;
        // Most of these directories could get no watch.
        for (int d = 0; d < 30; ++d) {
            std::string name = "in-d" + std::to_string(d);
            fixture::WriteFile(Join(Join(target, "d" + std::to_string(d)), name), name);
        }
        if (!fixture::WaitUntil([&] { return Collected() == 30; }, [&] { unprivileged.Tick(); })) return 1;
        int error = 0;
        if (GetChangeWatchLimit(unprivileged.m_hChange, &error) != ChangeWatchLimit::watches || error != ENOSPC)
            return 3;
        // Once the tree fits the limit again, a re-arm watches all of it.
        for (int d = 3; d < 30; ++d) {
            const std::string dir = Join(target, "d" + std::to_string(d));
            fixture::RemoveFile(Join(dir, "in-d" + std::to_string(d)));
            if (rmdir(dir.c_str()) != 0) return 4;
        }
        const bool whole = fixture::WaitUntil(
            [&] { return GetChangeWatchLimit(unprivileged.m_hChange, &error) == ChangeWatchLimit::none; },
            [&] { unprivileged.Tick(); });
        return whole && error == 0 ? 0 : 5;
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
    CStringList list;
    engine.FindChangedFiles(target.c_str(), engine.m_timeStart, list);
    int found = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) found += list.GetNext(pos) == InTarget("a/file").c_str();
    EXPECT_EQ(found, 1);  // the links are entries, not ways back into the tree
    Settle();
}

TEST_F(Faults, NamesWithNewlineBackslashColonAndInvalidUtf8) {
    Arm();
    fixture::MakeDir(InTarget("odd\\dir:"));
    for (const char* name : {"new\nline", "back\\slash", "co:lon", "\xff\xfe-not-utf8", "odd\\dir:/inside\x80"})
        Write(name);
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

TEST_F(Faults, AFileOfFourGibibytes) {
    Arm();
    for (int i = 0; i < 20; ++i) Write("small-" + std::to_string(i));
    int fd = open(InTarget("huge").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4LL << 30), 0);  // sparse: no disk used
    close(fd);

    // The pass copies what stands before the huge file in the scan, then
    // ends with a file error; what stands after it waits.
    CStringList list;
    engine.FindChangedFiles(target.c_str(), engine.m_timeStart, list);
    std::set<std::string> before;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        std::string path = list.GetNext(pos).GetString();
        if (path == InTarget("huge")) break;
        before.insert(Base(path));
    }
    const CFileException error = TickUntilFileError(engine);
    ASSERT_NE(error.m_cause, CFileException::none);
    EXPECT_EQ(error.m_cause, CFileException::badSeek);
    EXPECT_NE(error.GetErrorMessage().Find("無題のﾌｧｲﾙ"), -1);
    wanted = before;
    Settle();
    EXPECT_EQ(collected, expected);
}

}  // namespace
