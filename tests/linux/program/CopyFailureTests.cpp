// A copy that cannot be made is an error of the pass that names the file
// and its cause in the programs' words; it is tried again by the next pass
// without waiting for a change, and one too large for the room left only
// once the room could take it. Shown on real file systems that fail as
// users' do: a tmpfs out of inodes, a read-only one, a small disk.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "CollectorFixture.h"
#include "Mounts.h"
#include "SingleThreadWatch.h"
#include "SmallDisk.h"
#include "WatchTexts.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;
using fixture::Tmpfs;

struct Case {
    const char* what;
    const char* options;  // of the result's tmpfs
    int error;            // every copy's
};

class CopyFailures : public ::testing::TestWithParam<Case> {};

// No inode left, or a read-only file system: every copy fails and says so;
// once the cause is gone, the next pass copies them all, with no change in
// the tree.
TEST_P(CopyFailures, AreErrorsOfThePassNamingEachFileAndAreTriedAgain) {
    const Case& c = GetParam();
    CollectorTree t;
    Tmpfs result(t.tree.Path("small"), c.options);
    ASSERT_TRUE(result.IsMounted());
    if (c.error == EROFS) {
        ASSERT_TRUE(result.Remount(c.options, MS_RDONLY));
    }
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) t.Write(std::string("sub/") + name, name);
    const PassRequest request = WholeTreePass(t.target, fixture::Resolved(t.tree.Path("small")), t.since);

    PassOutcome outcome = t.collector.Run(request);
    EXPECT_EQ(outcome.ending, PassOutcome::failed) << c.what;
    EXPECT_EQ(outcome.copied, 0) << c.what;
    ASSERT_EQ(outcome.errors.size(), 3u) << c.what;
    for (const PassError& error : outcome.errors) {
        EXPECT_EQ(error.error, c.error) << c.what;
        EXPECT_FALSE(error.repeated) << c.what;
        EXPECT_EQ(error.path.rfind(t.tree.Path("small") + "/", 0), 0u) << error.path;
        EXPECT_NE(FileErrorText(error.error, error.path).find(error.path), std::string::npos);
    }
    outcome = t.collector.Run(request);
    if (c.error == ENOSPC) {
        // No room yet: not tried again, nor said again.
        EXPECT_TRUE(outcome.errors.empty()) << c.what;
        EXPECT_EQ(outcome.waitingForRoom, 3) << c.what;
    } else {
        // Tried again: the same errors, known to be the same.
        ASSERT_EQ(outcome.errors.size(), 3u) << c.what;
        for (const PassError& error : outcome.errors) EXPECT_TRUE(error.repeated) << c.what;
    }

    ASSERT_TRUE(result.Remount("size=1m,nr_inodes=100"));
    outcome = t.collector.Run(request);
    EXPECT_EQ(outcome.ending, PassOutcome::completed) << c.what;
    EXPECT_EQ(outcome.copied, 3) << c.what;
    EXPECT_EQ(fixture::Sorted(fixture::ListNames(t.tree.Path("small"))), (Names{"a.txt", "b.txt", "c.txt"}));
}

INSTANTIATE_TEST_SUITE_P(, CopyFailures,
                         ::testing::Values(Case{"no inode left", "size=1m,nr_inodes=1", ENOSPC},
                                           Case{"read-only", "size=1m,nr_inodes=100", EROFS}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.error == EROFS ? "ReadOnly" : "NoInodeLeft";
                         });

// One file larger than the room left: its copy fails once, the small ones
// are collected meanwhile, no tick copies it again while the room could not
// take it, and once the room grows the next tick copies it.
TEST(CopyFailure, AFileTooLargeForTheRoomLeftWaitsForRoomWhileTheOthersAreCollected) {
    CollectorTree t;
    fixture::SmallDisk disk(t.tree.Path("small"));  // 64 KiB
    t.Write("big.bin", std::string(256 * 1024, 'b'));
    for (int i = 0; i < 5; ++i) t.Write("small" + std::to_string(i) + ".txt", "small");
    // Copies made in the same tick as the files' last change would not be
    // trusted, and the pass after the room grows would make them again.
    fixture::LetTheFileClockMove();
    SingleThreadWatch watch(t.since);
    ASSERT_TRUE(watch.ChooseTarget(t.target));
    ASSERT_TRUE(watch.ChooseResult(disk.Path()));
    watch.Rearm();

    PassOutcome outcome;
    ASSERT_TRUE(watch.Tick(nullptr, outcome));
    EXPECT_EQ(outcome.ending, PassOutcome::failed);
    EXPECT_EQ(outcome.copied, 5);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].error, ENOSPC);
    EXPECT_EQ(outcome.errors[0].path, disk.Path() + "/big.bin");
    // The room left is what it was: nothing is due, and nothing of the big
    // one was left behind.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(watch.IsPassDue());
    EXPECT_EQ(fixture::ListNames(disk.Path()).size(), 5u);

    disk.Grow();
    ASSERT_TRUE(watch.IsPassDue());
    ASSERT_TRUE(watch.Tick(nullptr, outcome));
    EXPECT_EQ(outcome.ending, PassOutcome::completed);
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(fixture::ReadFile(disk.Path() + "/big.bin"), std::string(256 * 1024, 'b'));
}

}  // namespace
