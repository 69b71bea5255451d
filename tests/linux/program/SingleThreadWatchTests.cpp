// The Linux programs' watch: when a pass is due, what follows a pass of
// each ending, an owed pass, a result directory that comes into being
// later, and a tree that cannot be watched; and the scheduler's times, on a
// clock of the test's own: a pass a short settle after a change, never a
// wake-up while nothing changes (a busy parent directory included), a file
// still being written held back until its writer closes it or has been
// quiet, and the passes under an exhausted watch limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "CollectorFixture.h"
#include "FileClock.h"
#include "SingleThreadWatch.h"
#include "UserNamespace.h"
#include "WatchedCollectorTree.h"

namespace {

// The watch with passes the test counts, and whose outcome it may replace
// with one of its own after the real pass has run.
class TestWatch : public SingleThreadWatch {
public:
    explicit TestWatch(int64_t since) : SingleThreadWatch(since) {}

    PassOutcome RunPass(const PassRequest& request, PassProgress* progress) override {
        ++passes;
        const PassOutcome outcome = SingleThreadWatch::RunPass(request, progress);
        return standIn ? *standIn : outcome;
    }
    // Polls until a pass is due, as a program that waits for its events does.
    bool WaitUntilDue() {
        return fixture::WaitUntil([&] { return IsPassDue(); }, {});
    }
    // One step of the watch, once the file system's clock has moved past the changes
    // made so far (so that its copies are trusted); the outcome of its pass,
    // if one ran.
    std::optional<PassOutcome> Tick() {
        const int64_t now = FileTimeNow();
        fixture::WaitUntil([&] { return FileTimeNow() > now; }, [] {}, std::chrono::seconds(2));
        PassOutcome outcome;
        if (!SingleThreadWatch::Tick(nullptr, outcome)) return std::nullopt;
        return outcome;
    }

    int passes = 0;
    std::optional<PassOutcome> standIn;
};

using WatchedTree = fixture::WatchedCollectorTree<TestWatch>;

TEST(SingleThreadWatch, TheFirstTickAfterTheArmPassesAndThenOnlyChangesDo) {
    WatchedTree w;
    w.Write("before.txt", "written before the choice");
    EXPECT_FALSE(w.watch.IsPassDue());
    EXPECT_FALSE(w.watch.IsWatching());
    w.Arm();
    EXPECT_TRUE(w.watch.IsWatching());
    // What was written while the tree was armed has no event of its own.
    auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->copied, 1);
    EXPECT_EQ(w.Copy("before.txt"), "written before the choice");
    EXPECT_FALSE(w.watch.Tick());

    w.Write("sub/new.txt", "new");
    ASSERT_TRUE(w.watch.WaitUntilDue());
    outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->copied, 1);  // the new one; the other's copy holds it
    EXPECT_EQ(w.Copy("new.txt"), "new");
    EXPECT_FALSE(w.watch.Tick());
    w.watch.StopWatching();
    EXPECT_FALSE(w.watch.IsWatching());
    EXPECT_FALSE(w.watch.IsPassDue());
}

// A pass that ended early leaves its changes due at once; one that could
// not copy a file tries it again a while later, unless it found no room,
// which waits for the room.
TEST(SingleThreadWatch, WhatFollowsAPassOfEachEnding) {
    using Clock = PassScheduler::Clock;
    enum class Then { nothing, atOnce, later };
    struct Case {
        PassOutcome::Ending ending;
        int error;  // of the one file that could not be copied, for a failed pass
        Then then;
    };
    const Case cases[] = {
        {PassOutcome::failed, EIO, Then::later},        {PassOutcome::failed, EACCES, Then::later},
        {PassOutcome::failed, ENOSPC, Then::nothing},   {PassOutcome::stopped, 0, Then::atOnce},
        {PassOutcome::completed, 0, Then::nothing},     {PassOutcome::noResult, 0, Then::nothing},
        {PassOutcome::resultRefused, 0, Then::nothing}, {PassOutcome::targetRefused, 0, Then::nothing},
    };
    for (const Case& c : cases) {
        WatchedTree w;
        w.Arm();
        ASSERT_TRUE(w.watch.Tick());  // the first, after the arm
        w.Write("x.txt", "x");
        ASSERT_TRUE(w.watch.WaitUntilDue());
        PassOutcome standIn;
        standIn.ending = c.ending;
        if (c.error != 0) standIn.errors.push_back({PassError::file, c.error, "/r/x.txt", false});
        w.watch.standIn = standIn;
        const Clock::time_point before = Clock::now();
        ASSERT_TRUE(w.watch.Tick());
        const Clock::time_point after = Clock::now();
        PassScheduler& scheduler = w.watch.Scheduler();
        const auto retry = scheduler.Timing().retry;
        EXPECT_EQ(scheduler.IsPassDue(after), c.then == Then::atOnce) << c.ending << " " << c.error;
        if (c.then == Then::later) {
            EXPECT_FALSE(scheduler.IsPassDue(before + retry - std::chrono::milliseconds(1)));
        }
        EXPECT_EQ(scheduler.IsPassDue(after + retry), c.then != Then::nothing) << c.ending << " " << c.error;
        w.watch.standIn.reset();
        if (c.then != Then::nothing) {
            ASSERT_TRUE(fixture::WaitUntil([&] { return w.watch.Tick().has_value(); }, {}));
            EXPECT_FALSE(w.watch.IsPassDue());
        }
        EXPECT_EQ(w.Copy("x.txt"), "x");
    }
}

TEST(SingleThreadWatch, AnOwedPassIsDueOnceWithoutAChange) {
    WatchedTree w;
    w.Arm();
    ASSERT_TRUE(w.watch.Tick());
    EXPECT_FALSE(w.watch.Tick());
    w.watch.RequestPass();
    EXPECT_TRUE(w.watch.Tick());
    EXPECT_FALSE(w.watch.Tick());
}

TEST(SingleThreadWatch, AResultDirectoryThatComesIntoBeingMakesAPassDue) {
    WatchedTree w;
    fixture::RemoveTree(w.result);
    w.Write("backlog.txt", "waits for the result");
    w.Arm();
    auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::noResult);
    // Nothing due while it stays missing, and no scan meanwhile.
    const int passes = w.watch.passes;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.watch.Tick());
    EXPECT_EQ(w.watch.passes, passes);

    fixture::MakeDir(w.result);
    outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::completed);
    EXPECT_EQ(w.Copy("backlog.txt"), "waits for the result");
    EXPECT_FALSE(w.watch.Tick());
}

TEST(SingleThreadWatch, ATreeThatCannotBeWatchedPassesOnceAndThenNoTickSeesAChange) {
    WatchedTree w;
    ASSERT_TRUE(w.watch.ChooseTarget(w.tree.Path("gone")));
    w.watch.Rearm();
    EXPECT_TRUE(w.watch.IsDeadWatch());
    EXPECT_TRUE(w.watch.IsWatching());
    EXPECT_TRUE(w.watch.Tick());
    EXPECT_FALSE(w.watch.Tick());
    // A new target replaces the dead watch.
    ASSERT_TRUE(w.watch.ChooseTarget(w.target));
    w.watch.Rearm();
    EXPECT_FALSE(w.watch.IsDeadWatch());
}

}  // namespace

namespace {

// Deleting or moving away the kept file of a shared name makes a pass due,
// and the next newest is what the name then holds.
TEST(SingleThreadWatch, TheKeptFileOfANameDeletedOrMovedAwayMakesAPassDue) {
    for (const bool moved : {false, true}) {
        WatchedTree w;
        const std::string older = w.Write("a/name.txt", "older");
        fixture::SetWriteTimeNs(older, w.since + fixture::kSecond);
        const std::string newer = w.Write("b/name.txt", "newer");
        w.Arm();
        ASSERT_TRUE(w.watch.Tick());
        EXPECT_EQ(w.Copy("name.txt"), "newer");
        if (moved) {
            fixture::MakeDir(w.tree.Path("away"));
            ASSERT_EQ(rename(newer.c_str(), w.tree.Path("away/name.txt").c_str()), 0);
        } else {
            fixture::RemoveFile(newer);
        }
        ASSERT_TRUE(w.watch.WaitUntilDue()) << (moved ? "moved" : "deleted");
        ASSERT_TRUE(w.watch.Tick());
        EXPECT_EQ(w.Copy("name.txt"), "older") << (moved ? "moved" : "deleted");
    }
}

// A result that is the tree (a bind mount of it) is refused; once the mount
// is undone, a pass is due without a change in the tree.
TEST(SingleThreadWatch, AResultThatStopsBeingTheTreeMakesAPassDue) {
    WatchedTree w;
    w.Write("file.txt", "collected once the result is its own again");
    ASSERT_TRUE(w.watch.ChooseTarget(w.target));
    ASSERT_TRUE(w.watch.ChooseResult(w.result));
    ASSERT_EQ(mount(w.target.c_str(), w.result.c_str(), nullptr, MS_BIND, nullptr), 0);
    w.watch.Rearm();
    auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::resultRefused);
    EXPECT_FALSE(w.watch.Tick());
    ASSERT_EQ(umount2(w.result.c_str(), 0), 0);
    outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, PassOutcome::completed);
    EXPECT_EQ(w.Copy("file.txt"), "collected once the result is its own again");
}

}  // namespace

namespace {

// A pass that cannot look at the tree (no result, or a result or a target
// refused for a link on its path) leaves what changed to the first pass
// that can. That pass may find the very same directories again, the tree
// and its index as they were: what was written meanwhile is told by
// nothing else.
TEST(SingleThreadWatch, WhatChangedWhileNoPassCouldLookAtTheTreeIsCollectedOnceOneCan) {
    struct Case {
        const char* what;
        PassOutcome::Ending ending;
        bool onTarget;  // the target is put out of reach, else the result
        bool byLink;    // replaced by a link to itself, else moved away
    };
    const Case cases[] = {
        {"result moved away", PassOutcome::noResult, false, false},
        {"result behind a link", PassOutcome::resultRefused, false, true},
        {"target behind a link", PassOutcome::targetRefused, true, true},
    };
    for (const Case& c : cases) {
        WatchedTree w;
        w.Write("before.txt", "before");
        w.Arm();
        ASSERT_TRUE(w.watch.Tick());
        ASSERT_FALSE(w.watch.Tick());
        const std::string& directory = c.onTarget ? w.target : w.result;
        const std::string away = directory + ".away";
        ASSERT_EQ(rename(directory.c_str(), away.c_str()), 0);
        if (c.byLink) {
            ASSERT_EQ(symlink(away.c_str(), directory.c_str()), 0);
        }
        fixture::WriteFile((c.onTarget ? away : w.target) + "/meanwhile.txt", "meanwhile");
        ASSERT_TRUE(w.watch.WaitUntilDue()) << c.what;
        auto outcome = w.watch.Tick();
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->ending, c.ending) << c.what;
        EXPECT_FALSE(w.watch.Tick()) << c.what;

        if (c.byLink) {
            ASSERT_EQ(unlink(directory.c_str()), 0);
        }
        ASSERT_EQ(rename(away.c_str(), directory.c_str()), 0);
        outcome = w.watch.Tick();
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->ending, PassOutcome::completed) << c.what;
        EXPECT_TRUE(fixture::Exists(w.InResult("meanwhile.txt")) && w.Copy("meanwhile.txt") == "meanwhile") << c.what;
    }
}

}  // namespace

namespace {

// The window arms the watch again when the same target is chosen again;
// what was written while no watch ran, or before the new watch reached its
// directory, has no event, and the index still knows the tree.
TEST(SingleThreadWatch, AWatchArmedAgainOnTheSameTreeCollectsWhatWasWrittenWhileNoneRan) {
    WatchedTree w;
    w.Write("sub/kept.txt", "kept");
    w.Write("changed.txt", "before");
    w.Arm();
    ASSERT_TRUE(w.watch.Tick());
    ASSERT_FALSE(w.watch.Tick());
    w.watch.StopWatching();
    w.Write("sub/meanwhile.txt", "meanwhile");
    w.Write("changed.txt", "changed meanwhile");
    w.watch.Rearm();
    const auto outcome = w.watch.Tick();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->copied, 2);
    EXPECT_EQ(outcome->upToDate, 1);  // no copy is made again that holds its file
    EXPECT_TRUE(fixture::Exists(w.InResult("meanwhile.txt")) && w.Copy("meanwhile.txt") == "meanwhile");
    EXPECT_EQ(w.Copy("changed.txt"), "changed meanwhile");
}

}  // namespace

namespace {

using Clock = PassScheduler::Clock;
using std::chrono::milliseconds;

// A scheduler on a real tree watch, and a runner for its passes, at the
// times of a clock that only the test moves; the file clock it waits for
// moves on at every look.
struct ScheduledTree : fixture::CollectorTree {
    PassScheduler scheduler{since};
    PassRunner runner;
    Clock::time_point now = Clock::now();
    int64_t fileTime = 0;

    ScheduledTree() {
        EXPECT_TRUE(scheduler.ChooseTarget(target));
        EXPECT_TRUE(scheduler.ChooseResult(result));
        scheduler.SetFileClock([this] { return ++fileTime; });
    }
    const WatchTiming& Timing() const { return scheduler.Timing(); }
    // Armed, with its first pass made: from then on only changes count.
    void Arm() {
        std::unique_ptr<TreeWatch> tree;
        ASSERT_EQ(PassScheduler::ArmTreeWatch(target, {}, nullptr, tree), 0);
        scheduler.WatchWith(std::move(tree), now);
        ASSERT_TRUE(scheduler.IsPassDue(now));
        Pass();
    }
    // Waits, with a deadline, for the tree watch's descriptor to have
    // events, and polls at the test's time.
    bool PollEvents() {
        pollfd events{scheduler.EventDescriptor(), POLLIN, 0};
        if (poll(&events, 1, 5000) != 1) return false;
        scheduler.Poll(now);
        return true;
    }
    // Whether the tree watch has events to read. (The mount table is told
    // of mounts anywhere on the machine, and wakes the watch seldom.)
    bool AnyEvents() const {
        pollfd events{scheduler.EventDescriptor(), POLLIN, 0};
        return poll(&events, 1, 0) != 0;
    }
    // A pass now, due or not.
    PassOutcome Pass() {
        FinishedPass finished = runner.Run(scheduler.MakePass(now), nullptr);
        const PassOutcome outcome = finished.outcome;
        scheduler.PassEnded(std::move(finished), now);
        return outcome;
    }
    void Advance(milliseconds by) { now += by; }
    // A file opened for writing and kept open, with its first bytes.
    int OpenForWriting(const std::string& name, const std::string& content) {
        const int fd = open((target + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Append(fd, content);
        return fd;
    }
    static void Append(int fd, const std::string& content) {
        if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            throw std::runtime_error("write");
    }
};

TEST(Scheduler, APassFollowsAChangeAShortSettleAfterItAndNothingWakesAnIdleWatch) {
    ScheduledTree t;
    t.Arm();
    EXPECT_EQ(t.scheduler.NextWake(), Clock::time_point::max());
    t.Write("new.txt", "new");
    ASSERT_TRUE(t.PollEvents());
    // A burst is gathered first: the pass is due a settle after the event
    // (and once the file clock has moved on from it), not at any tick.
    EXPECT_FALSE(t.scheduler.IsPassDue(t.now));
    const Clock::time_point due = t.scheduler.NextWake();
    EXPECT_GE(due - t.now, t.Timing().burstSettle);
    EXPECT_LE(due - t.now, milliseconds(100));
    EXPECT_FALSE(t.scheduler.IsPassDue(due - milliseconds(1)));
    t.now = due;
    ASSERT_TRUE(t.scheduler.IsPassDue(t.now));
    EXPECT_EQ(t.Pass().copied, 1);
    EXPECT_EQ(t.Copy("new.txt"), "new");
    EXPECT_FALSE(t.scheduler.IsPassDue(t.now + std::chrono::hours(1)));
    EXPECT_EQ(t.scheduler.NextWake(), Clock::time_point::max());
}

// A copy begun in the tick of the file clock that stamped its file's change
// is not trusted, and would be made again: the pass waits for the clock to
// move on, a millisecond at a time while it lags; and no longer than a
// burst may wait.
TEST(Scheduler, APassWaitsForTheFileClockToMoveOnFromTheChange) {
    ScheduledTree t;
    t.Arm();
    int64_t fileTime = 1000;
    t.scheduler.SetFileClock([&] { return fileTime; });
    t.Write("new.txt", "new");
    ASSERT_TRUE(t.PollEvents());
    const Clock::time_point settled = t.now + t.Timing().burstSettle;
    const Clock::time_point wake = t.scheduler.NextWake();
    EXPECT_GE(wake, settled);
    EXPECT_FALSE(t.scheduler.IsPassDue(wake));
    // Looked at again a millisecond on while the clock stands.
    EXPECT_EQ(t.scheduler.NextWake(), wake + milliseconds(1));
    EXPECT_FALSE(t.scheduler.IsPassDue(wake + milliseconds(1)));
    ++fileTime;
    EXPECT_TRUE(t.scheduler.IsPassDue(wake + milliseconds(2)));
    // A clock that never moves holds the burst no longer than any.
    --fileTime;
    EXPECT_TRUE(t.scheduler.IsPassDue(t.now + t.Timing().longestGather));
}

// Events that keep coming a little quicker than the settle never settle;
// a pass comes all the same, a while after the first of them.
TEST(Scheduler, AStreamOfChangesIsNeverStarvedOfPasses) {
    ScheduledTree t;
    WatchTiming timing;
    timing.burstSettle = milliseconds(10);
    timing.longestGather = milliseconds(100);
    t.scheduler.SetTiming(timing);
    t.Arm();
    const Clock::time_point first = t.now;
    const Clock::time_point latest = first + t.Timing().longestGather;
    int written = 0;
    for (; t.now < latest; t.Advance(t.Timing().burstSettle - milliseconds(1))) {
        t.Write("f" + std::to_string(written++) + ".txt", "streamed");
        ASSERT_TRUE(t.PollEvents());
        EXPECT_FALSE(t.scheduler.IsPassDue(t.now)) << written;
        EXPECT_EQ(t.scheduler.NextWake(), std::min(t.now + t.Timing().burstSettle, latest));
    }
    EXPECT_GE(written, 3);
    EXPECT_TRUE(t.scheduler.IsPassDue(latest));
    t.now = latest;
    EXPECT_EQ(t.Pass().copied, written);
}

// The directories above the root are watched for what can take the root
// away, and for nothing else.
TEST(Scheduler, FilesComingAndGoingBesideTheTargetWakeNothing) {
    ScheduledTree t;
    t.Arm();
    const std::string parent = t.tree.Root();
    for (int i = 0; i < 20; ++i) {
        const std::string file = parent + "/busy" + std::to_string(i);
        fixture::WriteFile(file, "beside the tree");
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        ASSERT_EQ(rename(file.c_str(), (file + ".moved").c_str()), 0);
        fixture::RemoveFile(file + ".moved");
        fixture::MakeDir(file + ".d");
        fixture::RemoveTree(file + ".d");
    }
    // The names of other files in the target's own parent and above it.
    fixture::WriteFile(t.result + "/beside.txt", "in the result");
    EXPECT_FALSE(t.AnyEvents());
    EXPECT_EQ(t.scheduler.NextWake(), Clock::time_point::max());

    // What does take it away is heard.
    ASSERT_EQ(rename(t.target.c_str(), (t.target + ".away").c_str()), 0);
    ASSERT_TRUE(t.PollEvents());
    EXPECT_TRUE(t.scheduler.HasChangesWaiting());
}

TEST(Scheduler, AFileHeldOpenForWritingIsCollectedOnceItsWriterClosesIt) {
    ScheduledTree t;
    t.Arm();
    const int fd = t.OpenForWriting("log.txt", "first part, ");
    ASSERT_TRUE(t.PollEvents());
    EXPECT_EQ(t.scheduler.FilesBeingWritten(), 1);
    // Written again before it is quiet: still not whole, and no pass is
    // due for it.
    t.Advance(t.Timing().fileSettle - milliseconds(1));
    ScheduledTree::Append(fd, "second part");
    ASSERT_TRUE(t.PollEvents());
    EXPECT_FALSE(t.scheduler.IsPassDue(t.now));
    EXPECT_FALSE(t.scheduler.IsPassDue(t.now + t.Timing().fileSettle - milliseconds(1)));
    // A pass meanwhile is not told of it.
    t.Pass();
    EXPECT_FALSE(fixture::Exists(t.InResult("log.txt")));

    ASSERT_EQ(close(fd), 0);
    ASSERT_TRUE(t.PollEvents());
    EXPECT_EQ(t.scheduler.FilesBeingWritten(), 0);
    t.now = t.scheduler.NextWake();
    ASSERT_TRUE(t.scheduler.IsPassDue(t.now));
    EXPECT_EQ(t.Pass().copied, 1);
    EXPECT_EQ(t.Copy("log.txt"), "first part, second part");
}

// A writer that keeps its file open (a log) is copied once it has been
// quiet for the file settle, and again after its next writes once they
// are quiet; while it keeps writing, at most once in a longer while.
TEST(Scheduler, AFileHeldOpenIsCollectedOnceQuietAndWhileWrittenAtMostOnceInAWhile) {
    ScheduledTree t;
    t.Arm();
    const int fd = t.OpenForWriting("kept.log", "line 1\n");
    ASSERT_TRUE(t.PollEvents());
    const Clock::time_point quiet = t.now + t.Timing().fileSettle;
    EXPECT_EQ(t.scheduler.NextWake(), quiet + t.Timing().burstSettle);
    EXPECT_FALSE(t.scheduler.IsPassDue(quiet - milliseconds(1)));
    t.now = quiet + t.Timing().burstSettle;
    ASSERT_TRUE(t.scheduler.IsPassDue(t.now));
    EXPECT_EQ(t.Pass().copied, 1);
    EXPECT_EQ(t.Copy("kept.log"), "line 1\n");

    // Written at a steady pace, never quiet for long enough: each copy
    // comes no sooner than the longest hold after the one before.
    const milliseconds pace = t.Timing().fileSettle / 2;
    Clock::time_point lastCopy = t.now;
    std::string content = "line 1\n";
    int copies = 0;
    for (int line = 2; copies < 2 && t.now < lastCopy + 2 * t.Timing().longestHold; ++line) {
        t.Advance(pace);
        content += "line " + std::to_string(line) + "\n";
        ScheduledTree::Append(fd, "line " + std::to_string(line) + "\n");
        ASSERT_TRUE(t.PollEvents());
        if (t.scheduler.IsPassDue(t.now + t.Timing().burstSettle)) {
            t.Advance(t.Timing().burstSettle);
            EXPECT_GE(t.now - lastCopy, t.Timing().longestHold);
            ASSERT_EQ(t.Pass().copied, 1);
            EXPECT_EQ(t.Copy("kept.log"), content);
            lastCopy = t.now;
            ++copies;
        }
    }
    EXPECT_EQ(copies, 2);
    close(fd);
}

// Under an exhausted watch limit every pass looks at the whole tree, and
// the next comes no sooner than keeps them under a tenth of the time: a
// pass that took 0.3 s is followed by none for 3 s.
TEST(Scheduler, UnderAWatchLimitAPassIsFollowedByNoneForTenTimesItsTime) {
    QM_SKIP_UNDER_THREAD_SANITIZER();
    ScheduledTree t;
    for (int i = 0; i < 10; ++i) fixture::MakeDir(t.target + "/d" + std::to_string(i));
    const int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Watches(3), [&] {
        std::unique_ptr<TreeWatch> tree;
        if (PassScheduler::ArmTreeWatch(t.target, {}, nullptr, tree) != 0) return 2;
        t.scheduler.WatchWith(std::move(tree), t.now);
        if (t.scheduler.Limit() != WatchLimit::watches) return 3;
        // The pass is lent the tree watch, to watch the whole tree again.
        ScheduledPass pass = t.scheduler.MakePass(t.now);
        if (!pass.lentTree || !pass.request.changes || pass.request.changes->Everything() != EverythingReason::limit)
            return 4;
        if (t.scheduler.EventDescriptor() != -1 || t.scheduler.Limit() != WatchLimit::watches) return 5;
        FinishedPass finished = t.runner.Run(std::move(pass), nullptr);
        const Clock::time_point end = t.now + milliseconds(300);
        t.scheduler.PassEnded(std::move(finished), end);
        if (t.scheduler.Tree() == nullptr) return 6;
        if (t.scheduler.LimitSeconds() < 3) return 7;
        for (const milliseconds after : {milliseconds(0), milliseconds(1000), milliseconds(2999)})
            if (t.scheduler.IsPassDue(end + after)) return 8;
        if (t.scheduler.NextWake() != end + std::chrono::seconds(t.scheduler.LimitSeconds())) return 9;
        return t.scheduler.IsPassDue(end + std::chrono::seconds(t.scheduler.LimitSeconds())) ? 0 : 10;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
