// A copy that cannot be made is an error of the pass that names the file
// and its cause, and the other files go on being collected; it is tried
// again by the next pass without waiting for a change. Shown on real file
// systems that fail as users' do: a result directory shut to the
// collector, a file larger than a process may write, small and read-only
// disks mounted one over the other.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "CollectorFixture.h"
#include "Mounts.h"
#include "Privileges.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;
using fixture::Tmpfs;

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
