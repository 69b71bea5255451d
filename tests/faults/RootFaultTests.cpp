// The ground under the watch moves: the target is replaced by another
// directory under the same path, or a file system is mounted in the tree.
// Each time, writes in what the path names now must be collected.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "FaultFixture.h"

namespace {

using faults::Faults;
using fixture::Join;

class Tmpfs {
public:
    explicit Tmpfs(const std::string& where) : m_path(where) { Mount(); }
    ~Tmpfs() { umount2(m_path.c_str(), MNT_DETACH); }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool Mount() { return mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0; }
    bool Unmount() { return umount2(m_path.c_str(), 0) == 0; }

private:
    std::string m_path;
};

class RootFaults : public Faults {
protected:
    // Lets the signals of the move itself be consumed, so that only the
    // write after it can set off the pass that collects it.
    void TickAFewTimes() {
        for (int i = 0; i < 3; ++i) engine.Tick();
    }
};

TEST_F(RootFaults, ATargetMovedAwayAndMadeAgain) {
    Arm();
    Write("before");
    ASSERT_TRUE(TickUntilAllCollected());
    ASSERT_EQ(rename(target.c_str(), (target + ".old").c_str()), 0);
    fixture::MakeDir(target);
    TickAFewTimes();
    Write("after");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

TEST_F(RootFaults, ATargetLinkPointedElsewhere) {
    const std::string first = tree.Path("first"), second = tree.Path("second");
    fixture::MakeDir(first);
    fixture::MakeDir(second);
    ASSERT_EQ(rmdir(target.c_str()), 0);
    ASSERT_EQ(symlink(first.c_str(), target.c_str()), 0);
    Arm();
    const std::string swap = target + ".new";
    ASSERT_EQ(symlink(second.c_str(), swap.c_str()), 0);
    ASSERT_EQ(rename(swap.c_str(), target.c_str()), 0);
    TickAFewTimes();
    Write("in-second");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

TEST_F(RootFaults, AFileSystemAtTheTargetUnmountedAndMountedAgain) {
    Tmpfs disk(target);
    Arm();
    ASSERT_TRUE(disk.Unmount());
    TickAFewTimes();  // watching what the mount had covered
    ASSERT_TRUE(disk.Mount());
    TickAFewTimes();
    Write("on-the-new-mount");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// Mounting raises no event in the directory mounted on.
TEST_F(RootFaults, AFileSystemMountedBelowTheTargetAfterTheArm) {
    fixture::MakeDir(InTarget("mnt"));
    Arm();
    Tmpfs disk(InTarget("mnt"));
    TickAFewTimes();
    Write("mnt/on-the-mount");
    EXPECT_TRUE(TickUntilAllCollected());
    fixture::MakeDir(InTarget("mnt/deeper"));
    Write("mnt/deeper/below-it");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

}  // namespace
