// The limits of the system met for real: open files, inotify instances, a
// directory without permissions, a disk that fills up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ChangeNotification_linux.h"
#include "FaultFixture.h"
#include "Privileges.h"
#include "SmallDisk.h"
#include "UserNamespace.h"

namespace {

using faults::Faults;
using fixture::Join;

// The scan holds one search per level of the tree; a search that held a
// descriptor lost everything below the depth of the limit of open files.
TEST_F(Faults, AFileDeeperThanTheLimitOfOpenFiles) {
    constexpr int kDepth = 300;
    constexpr rlim_t kOpenFiles = 64;
    std::string deep;
    for (int level = 0; level < kDepth; ++level) {
        deep += (level ? "/d" : "d");
        fixture::MakeDir(InTarget(deep));
    }
    wanted.insert("bottom");
    wanted.insert("top");
    int status = fixture::RunInChild([&] {
        rlimit limit{kOpenFiles, kOpenFiles};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
        Arm();
        fixture::WriteFile(InTarget(deep + "/bottom"), "bottom");
        fixture::WriteFile(InTarget("top"), "top");
        return TickUntilAllCollected() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

// Every inotify instance the user may have is held when the watch is armed;
// later they are let go. The limit is a user namespace's own.
TEST_F(Faults, InotifyInstancesRunOutThenAreFreed) {
    wanted = {"while-held", "after-release"};
    int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Instances(4), [&] {
        std::vector<int> held;
        for (int fd; (fd = inotify_init1(IN_CLOEXEC)) >= 0;) held.push_back(fd);
        if (held.size() != 4) return 9;
        TestEngine watcher;
        watcher.m_timeStart = engine.m_timeStart;
        watcher.ProposeResultDirectory(result.c_str());
        watcher.ProposeTargetDirectory(target.c_str());
        if (watcher.m_hChange == INVALID_HANDLE_VALUE) return 2;  // a dead watch for good
        int error = 0;
        if (GetChangeWatchLimit(watcher.m_hChange, &error) != ChangeWatchLimit::instances || error != EMFILE) return 7;
        fixture::WriteFile(InTarget("while-held"), "while-held");
        if (!fixture::WaitUntil([&] { return Collected() == 1; }, [&] { watcher.Tick(); })) return 3;

        for (int fd : held) close(fd);
        // Once a re-arm finds an instance, the watch is quiet again without
        // a change, and a change still signals.
        if (!fixture::WaitUntil([&] { return !watcher.PollChange(); }, [&] { watcher.Tick(); })) return 5;
        if (GetChangeWatchLimit(watcher.m_hChange, &error) != ChangeWatchLimit::none || error != 0) return 8;
        fixture::WriteFile(InTarget("after-release"), "after-release");
        return fixture::WaitUntil([&] { return Collected() == 2; }, [&] { watcher.Tick(); }) ? 0 : 6;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

// Unreadable when the watch is armed, so no watch could be put on it; made
// readable later, by its owner.
TEST_F(Faults, ADirectoryUnreadableAtTheArmIsWatchedOnceReadable) {
    std::string locked = InTarget("locked");
    fixture::MakeDir(locked);
    ASSERT_EQ(chown(locked.c_str(), fixture::kNobody, fixture::kNobody), 0);
    chmod(locked.c_str(), 0);
    chmod(result.c_str(), 0777);
    wanted = {"inside", "deeper"};
    int status = fixture::RunUnprivileged([&] {
        TestEngine watcher;
        watcher.m_timeStart = engine.m_timeStart;
        watcher.ProposeResultDirectory(result.c_str());
        watcher.ProposeTargetDirectory(target.c_str());
        if (watcher.m_hChange == INVALID_HANDLE_VALUE) return 2;
        if (chmod(locked.c_str(), 0755) != 0) return 3;
        for (int i = 0; i < 3; ++i) watcher.Tick();  // the change of permissions has its own pass
        fixture::WriteFile(Join(locked, "inside"), "inside");
        if (!fixture::WaitUntil([&] { return Collected() == 1; }, [&] { watcher.Tick(); })) return 4;
        fixture::MakeDir(Join(locked, "sub"));
        fixture::WriteFile(Join(Join(locked, "sub"), "deeper"), "deeper");
        return fixture::WaitUntil([&] { return Collected() == 2; }, [&] { watcher.Tick(); }) ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

// A directory that could be listed but not searched, or searched but not
// listed, or neither, when the watch was armed: it may have had a watch
// itself, but its subdirectories could get none. Its owner then opens it.
struct HalfOpenDirectory {
    const char* name;
    const char* locked;  // relative to the target; "" for the target itself
    mode_t mode;         // at the arm
    const char* deep;    // written once it is open, relative to the target
};

void PrintTo(const HalfOpenDirectory& c, std::ostream* os) { *os << c.name; }

class HalfOpenFaults : public Faults, public ::testing::WithParamInterface<HalfOpenDirectory> {};

TEST_P(HalfOpenFaults, Opened) {
    const HalfOpenDirectory& c = GetParam();
    const std::string relative = c.deep;
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
        fixture::MakeDir(InTarget(relative.substr(0, slash)));
    ASSERT_EQ(chown(target.c_str(), fixture::kNobody, fixture::kNobody), 0);
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
        ASSERT_EQ(chown(InTarget(relative.substr(0, slash)).c_str(), fixture::kNobody, fixture::kNobody), 0);
    const std::string locked = *c.locked ? InTarget(c.locked) : target;
    ASSERT_EQ(chmod(locked.c_str(), c.mode), 0);
    chmod(result.c_str(), 0777);
    wanted = {Base(relative)};
    int status = fixture::RunUnprivileged([&] {
        TestEngine watcher;
        watcher.m_timeStart = engine.m_timeStart;
        watcher.ProposeResultDirectory(result.c_str());
        watcher.ProposeTargetDirectory(target.c_str());
        if (watcher.m_hChange == INVALID_HANDLE_VALUE) return 2;
        if (chmod(locked.c_str(), 0755) != 0) return 3;
        for (int i = 0; i < 3; ++i) watcher.Tick();  // the change of permissions has its own pass
        fixture::WriteFile(InTarget(relative), Base(relative));
        return fixture::WaitUntil([&] { return Collected() == 1; }, [&] { watcher.Tick(); }) ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

const HalfOpenDirectory kHalfOpenDirectories[] = {
    {"ReadableNotSearchable", "d", 0644, "d/sub/deep.txt"},
    {"ReadableNotSearchableTwoBelow", "d", 0644, "d/sub/deeper/deep.txt"},
    {"TheTargetReadableNotSearchable", "", 0644, "sub/deep.txt"},
    {"SearchableNotReadable", "d", 0311, "d/sub/deep.txt"},
    {"NeitherReadableNorSearchable", "d", 0, "d/sub/deep.txt"},
};

INSTANTIATE_TEST_SUITE_P(, HalfOpenFaults, ::testing::ValuesIn(kHalfOpenDirectories),
                         [](const ::testing::TestParamInfo<HalfOpenDirectory>& info) { return info.param.name; });

// The result directory lies inside the tree under another spelling (a link
// to the target), so a listed file is its own destination: cut, then written
// back with its own bytes. When that write meets a full disk, the file must
// stay, with what was written back of it: it is the user's only copy.
TEST_F(Faults, AFileThatIsItsOwnDestinationOutlivesAFullDisk) {
    expected = 1;
    fixture::SmallDisk disk(tree.Path("small-disk"));
    target = Join(disk.Path(), "target");
    std::string out = Join(target, "out");
    fixture::MakeDir(target);
    fixture::MakeDir(out);
    ASSERT_EQ(symlink(target.c_str(), Join(disk.Path(), "alias").c_str()), 0);
    result = Join(Join(disk.Path(), "alias"), "out");
    Arm();

    // Sparse: 1 MiB long, nearly no space used until it is written back.
    const std::string mine = Join(out, "mine");
    const std::string head = "the user's own words";
    fixture::WriteFile(mine, head);
    ASSERT_EQ(truncate(mine.c_str(), 1 << 20), 0);

    const CFileException error = TickUntilFileError(engine);
    ASSERT_NE(error.m_cause, CFileException::none);
    EXPECT_EQ(error.m_cause, CFileException::diskFull);
    ASSERT_TRUE(fixture::Exists(mine));
    EXPECT_EQ(fixture::ReadFile(mine).substr(0, head.size()), head);
    collected = fixture::Exists(mine) ? 1 : 0;
}

}  // namespace
