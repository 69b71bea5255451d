// The limits of the system met for real: open files, inotify instances,
// directories without permissions, a result that is the tree's own on a
// disk that is full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "FaultFixture.h"
#include "Privileges.h"
#include "SmallDisk.h"
#include "UserNamespace.h"

namespace {

using faults::Armed;
using faults::Ending;
using faults::Faults;

// The scan and the walks hold no descriptor per level of the tree, so no
// depth runs out of them, and the deepest directory has a watch of its own.
TEST_F(Faults, AFileDeeperThanTheLimitOfOpenFiles) {
    constexpr int kDepth = 300;
    constexpr rlim_t kOpenFiles = 64;
    std::string deep;
    for (int level = 0; level < kDepth; ++level) {
        deep += (level ? "/d" : "d");
        fixture::MakeDir(InTarget(deep));
    }
    wanted = {{"bottom", "bottom"}, {"top", "top"}, {"later", "later"}};
    const int status = fixture::RunInChild([&] {
        rlimit limit{kOpenFiles, kOpenFiles};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
        const auto w = driver->NewWatch();
        if (!ArmWatch(*w)) return 3;
        fixture::WriteFile(InTarget(deep + "/bottom"), "bottom");
        fixture::WriteFile(InTarget("top"), "top");
        if (!TickUntil(*w, [&] { return Collected() == 2; })) return 4;
        if (!w->TickUntilQuiet()) return 5;
        fixture::WriteFile(InTarget(deep + "/later"), "later");
        return TickUntil(*w, [&] { return Collected() == 3; }) ? 0 : 6;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

// Every inotify instance the user may have is held when the watch is armed;
// later they are let go. The limit is a user namespace's own.
TEST_F(Faults, InotifyInstancesRunOutThenAreFreed) {
    QM_SKIP_UNDER_THREAD_SANITIZER();
    wanted = {{"while-held", "while-held"}, {"after-release", "after-release"}};
    const int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Instances(4), [&] {
        std::vector<int> held;
        for (int fd; (fd = inotify_init1(IN_CLOEXEC)) >= 0;) held.push_back(fd);
        if (held.size() != 4) return 2;
        const auto w = driver->NewWatch();
        if (!ArmWatch(*w)) return 3;  // a dead watch for good
        int error = 0;
        if (w->Limit(&error) != WatchLimit::instances || error != EMFILE) return 4;
        fixture::WriteFile(InTarget("while-held"), "while-held");
        if (!TickUntil(*w, [&] { return Collected() == 1; })) return 5;

        for (int fd : held) close(fd);
        // A pass under the limit takes an instance once one is there; the
        // watch is then quiet without a change, and a change is heard.
        if (!TickUntil(*w, [&] { return w->Limit(&error) == WatchLimit::none; })) return 6;
        if (error != 0) return 7;
        if (!w->TickUntilQuiet()) return 8;
        fixture::WriteFile(InTarget("after-release"), "after-release");
        return TickUntil(*w, [&] { return Collected() == 2; }) ? 0 : 9;
    });
    EXPECT_EQ(status, 0);
    Settle();
}

// Unreadable when the watch is armed, so no watch could be put on it; made
// readable later, by its owner.
TEST_F(Faults, ADirectoryUnreadableAtTheArmIsWatchedOnceReadable) {
    const std::string locked = InTarget("locked");
    fixture::MakeDir(locked);
    ASSERT_EQ(chown(locked.c_str(), fixture::kNobody, fixture::kNobody), 0);
    chmod(locked.c_str(), 0);
    chmod(result.c_str(), 0777);
    wanted = {{"inside", "inside"}, {"deeper", "deeper"}};
    const int status = fixture::RunUnprivileged([&] {
        const auto w = driver->NewWatch();
        if (!ArmWatch(*w)) return 2;
        if (chmod(locked.c_str(), 0755) != 0) return 3;
        if (!w->TickUntilQuiet()) return 4;  // the change of permissions has its own pass
        fixture::WriteFile(locked + "/inside", "inside");
        if (!TickUntil(*w, [&] { return Collected() == 1; })) return 5;
        fixture::MakeDir(locked + "/sub");
        fixture::WriteFile(locked + "/sub/deeper", "deeper");
        return TickUntil(*w, [&] { return Collected() == 2; }) ? 0 : 6;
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
    wanted = {{Base(relative), Base(relative)}};
    const int status = fixture::RunUnprivileged([&] {
        const auto w = driver->NewWatch();
        // A target that cannot be listed is no dead watch: it could still
        // be watched.
        if (!ArmWatch(*w)) return 2;
        if (chmod(locked.c_str(), 0755) != 0) return 3;
        if (!w->TickUntilQuiet()) return 4;  // the change of permissions has its own pass
        fixture::WriteFile(InTarget(relative), Base(relative));
        return TickUntil(*w, [&] { return Collected() == 1; }) ? 0 : 5;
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

// A bind mount for one test, undone when it goes.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& at) : m_at(at) {
        m_mounted = mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (m_mounted) umount2(m_at.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool IsMounted() const { return m_mounted; }

private:
    std::string m_at;
    bool m_mounted = false;
};

// A result inside the tree under another spelling (through a link to the
// target) makes a listed file its own destination. Where the choice
// compares directories by what they are, such a result is refused, and one
// made the tree's own after the choice (a bind mount of a directory of the
// tree over it) gets no pass: the user's file, on a disk with no room to
// write it back, is never cut. Where the choice compares spellings, the
// file is cut and written back with its own bytes; when that write meets a
// full disk, the file stays, with what was written back of it.
TEST_F(Faults, AFileThatIsItsOwnDestinationOutlivesAFullDisk) {
    expected = 1;
    fixture::SmallDisk disk(tree.Path("small-disk"));
    target = disk.Path() + "/target";
    const std::string out = target + "/out", elsewhere = disk.Path() + "/elsewhere";
    for (const std::string& d : {target, out, elsewhere}) fixture::MakeDir(d);
    ASSERT_EQ(symlink(target.c_str(), (disk.Path() + "/alias").c_str()), 0);
    const std::string alias = disk.Path() + "/alias/out";
    // Sparse: 1 MiB long, nearly no space used until it is written back.
    const std::string mine = out + "/mine", head = "the user's own words";
    const auto writeMine = [&] {
        fixture::WriteFile(mine, head);
        return truncate(mine.c_str(), 1 << 20) == 0;
    };

    if (rules.comparesDirectoriesByIdentity) {
        ASSERT_TRUE(writeMine());
        // The disk is then filled.
        const int fill = open((disk.Path() + "/fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fill, 0);
        const std::string block(4096, 'f');
        while (write(fill, block.data(), block.size()) > 0) {
        }
        close(fill);
        ASSERT_EQ(watch->Arm(target, alias), Armed::resultRefused);
        ASSERT_EQ(watch->Arm(target, elsewhere), Armed::armed);
        BindMount bound(out, elsewhere);
        ASSERT_TRUE(bound.IsMounted());
        ASSERT_TRUE(TickUntil([&] { return watch->Ended(Ending::resultRefused); }));
        EXPECT_FALSE(watch->Ended(Ending::completed));
        EXPECT_EQ(ReportCount(), 0);
    } else {
        ASSERT_EQ(watch->Arm(target, alias), Armed::armed);
        ASSERT_TRUE(writeMine());
        ASSERT_TRUE(TickUntil([&] { return ReportCount() > 0; }));
        EXPECT_EQ(watch->Reports()[0].cause, FileErrorCauses::diskFull);
    }
    struct stat st;
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    const std::string now = fixture::ReadFile(mine);
    EXPECT_EQ(now.substr(0, head.size()), head);
    bool kept = now.substr(0, head.size()) == head;
    if (rules.comparesDirectoriesByIdentity) {
        EXPECT_EQ(st.st_size, 1 << 20);
        kept = kept && st.st_size == (1 << 20);
    }
    collected = kept ? 1 : 0;
}

}  // namespace
