// A copy that cannot be made is an error of the pass that names the file
// and its cause, and the other files go on being collected; it is tried
// again by the next pass without waiting for a change, and one too large
// for the room left only once the room could take it. Shown on real file
// systems that fail as users' do: a tmpfs out of inodes, a read-only one, a
// result directory shut to the collector, a small disk.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "CollectorFixture.h"
#include "LinuxWatch.h"
#include "Privileges.h"
#include "SmallDisk.h"
#include "WatchTexts.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;

// A tmpfs at path, mounted with options and unmounted when it goes.
class Tmpfs {
public:
    Tmpfs(const std::string& path, const std::string& options) : m_path(path) {
        fixture::MakeDir(path);
        m_mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~Tmpfs() {
        if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
    }
    bool IsMounted() const { return m_mounted; }
    bool Remount(const std::string& options, unsigned long flags = 0) {
        return mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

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

TEST(CopyFailure, AResultShutToTheCollectorIsAnErrorNotASilence) {
    CollectorTree t;
    t.Write("report.txt", "report");
    chmod(t.result.c_str(), 0555);
    const int status = fixture::RunUnprivileged([&] {
        Collector collector;
        const PassOutcome outcome = collector.Run(t.Request());
        return outcome.ending == PassOutcome::failed && outcome.errors.size() == 1 &&
                       outcome.errors[0].error == EACCES && outcome.errors[0].path == t.InResult("report.txt")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(t.Names().empty());
}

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
    LinuxWatch watch(t.since);
    ASSERT_TRUE(watch.ProposeTargetDirectory(t.target));
    ASSERT_TRUE(watch.ProposeResultDirectory(disk.Path()));
    watch.RestartWatch();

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

// Copies side by side race for the room left, and those that found none are
// made again one at a time: what each of them did goes back to its own
// name. Two files larger than the process may write (so that they fail
// alone, whatever the others do meanwhile) among small ones, in the order
// the pass takes the names its events name (byte order), so that the
// second that fails is not the second job.
TEST(CopyFailure, CopiesMadeAgainForWantOfRoomAreTakenBackForTheirOwnNames) {
    CollectorTree t;
    PassRequest request = t.Request();
    t.Write("first.txt", "the first walk's");
    fixture::LetTheFileClockMove();  // its copy trusted, and not made again
    ASSERT_EQ(t.collector.Run(request).copied, 1);
    const Names bigs = {"a-big.bin", "c-big.bin"};
    const Names smalls = {"b.txt", "d.txt", "e.txt", "f.txt", "g.txt"};
    request.changes = ChangeSet();
    for (const std::string& name : bigs) {
        t.Write(name, std::string(256 * 1024, 'b'));
        request.changes->MarkFile("", name);
    }
    for (const std::string& name : smalls) {
        t.Write(name, "small " + name);
        request.changes->MarkFile("", name);
    }
    t.collector.SetCopyWorkers(4);

    const int status = fixture::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {64 * 1024, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 125;
        const PassOutcome outcome = t.collector.Run(request);
        int wrong = 0;
        if (outcome.ending != PassOutcome::failed || outcome.copied != static_cast<int>(smalls.size())) wrong |= 1;
        Names failed;
        for (const PassError& error : outcome.errors) {
            if (error.error != EFBIG) wrong |= 2;
            failed.push_back(error.path);
        }
        if (fixture::Sorted(failed) != Names{t.InResult("a-big.bin"), t.InResult("c-big.bin")}) wrong |= 4;
        for (const std::string& name : smalls)
            if (fixture::ReadFile(t.InResult(name)) != "small " + name || t.collector.Records().count(name) != 1)
                wrong |= 8;
        for (const std::string& name : bigs)
            if (t.collector.Records().count(name) != 0) wrong |= 16;
        return wrong;
    });
    EXPECT_EQ(status, 0) << "1: the copies, 2: the errors' cause, 4: the errors' files, 8: the small ones, 16: the "
                            "large ones";
}

// What a collector knows of one result directory is of that directory
// alone: moved to another (here one mounted over the last one, so that
// the paths of the errors are the same), a file that waited for room is
// tried at once, an error is said as new, and the changes the result watch
// hears are the new directory's. (Each mount stays below the next: a
// file system mounted where one was unmounted may get its device number
// back, and be the same directory by identity.)
TEST(CopyFailure, ACollectorMovedToAnotherResultKeepsNoneOfTheOldOnesWaitsErrorsOrWatch) {
    CollectorTree t;
    t.Write("big.bin", std::string(256 * 1024, 'b'));
    t.Write("a.txt", "a");
    const std::string point = t.tree.Path("mounted");
    auto passInto = [&](const std::string& result) {
        return t.collector.Run(WholeTreePass(t.target, fixture::Resolved(result), t.since));
    };
    auto errorsOf = [](const PassOutcome& outcome) {
        Names errors;
        for (const PassError& error : outcome.errors)
            errors.push_back(error.path + " " + std::to_string(error.error) + (error.repeated ? " repeated" : ""));
        return fixture::Sorted(errors);
    };
    std::vector<std::unique_ptr<Tmpfs>> mounts;  // unmounted last first
    auto mountReadOnly = [&] {
        mounts.push_back(std::make_unique<Tmpfs>(point, "size=64k"));
        return mounts.back()->IsMounted() && mounts.back()->Remount("size=64k", MS_RDONLY);
    };
    mounts.push_back(std::make_unique<Tmpfs>(point, "size=64k"));
    ASSERT_TRUE(mounts.back()->IsMounted());
    PassOutcome outcome = passInto(point);
    EXPECT_EQ(errorsOf(outcome), Names{point + "/big.bin " + std::to_string(ENOSPC)});

    // Another small disk there, read-only: the big file is tried, not left
    // waiting for room that this disk never had.
    ASSERT_TRUE(mountReadOnly());
    outcome = passInto(point);
    EXPECT_EQ(outcome.waitingForRoom, 0);
    const Names readOnly = {point + "/a.txt " + std::to_string(EROFS), point + "/big.bin " + std::to_string(EROFS)};
    EXPECT_EQ(errorsOf(outcome), readOnly);
    // And another: the same errors at the same paths, but of another
    // directory, so new.
    ASSERT_TRUE(mountReadOnly());
    EXPECT_EQ(errorsOf(passInto(point)), readOnly);

    // A plain directory, the last one still there: a copy deleted in the
    // new one is heard of and made again, with no change in the tree.
    outcome = passInto(t.result);
    EXPECT_EQ(outcome.ending, PassOutcome::completed);
    EXPECT_EQ(outcome.copied, 2);
    fixture::RemoveFile(t.InResult("a.txt"));
    PassRequest nothingChanged = t.Request();
    nothingChanged.changes = ChangeSet();
    outcome = t.collector.Run(nothingChanged);
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(t.Copy("a.txt"), "a");
}

}  // namespace
