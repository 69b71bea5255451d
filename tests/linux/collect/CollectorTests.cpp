// The Linux collector on real trees: each change copied once, the full
// pass's rules for shared names, empty files and read-only copies, the
// permissions of a copy, copies that are whole or not there, what is no
// regular file, a stop, and files larger than memory.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CollectionRules.h"
#include "CollectorFixture.h"
#include "FileClock.h"
#include "Privileges.h"
#include "SmallDisk.h"
#include "TemporaryFile.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;

using fixture::LetTheFileClockMove;

TEST(Collector, CopiesEachChangeOnceAndWhatTheResultLostAgain) {
    CollectorTree t;
    t.Write("a/one.txt", "one");
    t.Write("a/b/two.txt", "two");
    LetTheFileClockMove();
    PassOutcome first = t.Pass();
    EXPECT_EQ(first.ending, PassOutcome::completed);
    EXPECT_EQ(first.listed, 2);
    EXPECT_EQ(first.copied, 2);
    EXPECT_EQ(first.bytes, 6u);
    EXPECT_EQ(t.Names(), (Names{"one.txt", "two.txt"}));

    struct Step {
        const char* what;
        std::function<void()> change;
        int copied;
        int upToDate;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, 0, 2},
        {"a source rewritten", [&] { t.Write("a/one.txt", "ONE"); }, 1, 1},
        {"its time alone changed",
         [&] { fixture::SetWriteTime(t.target + "/a/b/two.txt", CTime::GetCurrentTime().GetTime() + 5); }, 1, 1},
        {"a copy deleted", [&] { fixture::RemoveFile(t.InResult("one.txt")); }, 1, 1},
        {"a copy edited", [&] { fixture::WriteFile(t.InResult("two.txt"), "edited"); }, 1, 1},
        {"a copy's mode changed", [&] { chmod(t.InResult("two.txt").c_str(), 0600); }, 1, 1},
    };
    for (const Step& step : steps) {
        step.change();
        LetTheFileClockMove();
        const PassOutcome outcome = t.Pass();
        EXPECT_EQ(outcome.ending, PassOutcome::completed) << step.what;
        EXPECT_EQ(outcome.copied, step.copied) << step.what;
        EXPECT_EQ(outcome.upToDate, step.upToDate) << step.what;
        EXPECT_EQ(t.Copy("one.txt"), fixture::ReadFile(t.target + "/a/one.txt")) << step.what;
        EXPECT_EQ(t.Copy("two.txt"), "two") << step.what;
    }
}

TEST(Collector, TrustsACopyOnlyWhenItsSourceSettledBeforeItWasOpened) {
    constexpr int64_t s = 1000000000;
    struct Case {
        int64_t changed, startedAt;
        bool settled;
    };
    const Case cases[] = {
        {100 * s + 5, 100 * s + 6, true},   // an earlier tick
        {100 * s + 6, 100 * s + 6, false},  // the same tick: a change after the open may share its time
        {100 * s + 7, 100 * s + 6, false},  // after the clock was read
        {100 * s, 101 * s + 5, false},      // whole seconds: a change may hide in the same second
        {100 * s, 102 * s + 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSettledBefore(c.changed, c.startedAt), c.settled) << c.changed;
}

// The reference is an instant to the nanosecond: a file last written at
// it counts, one written a nanosecond before does not.
TEST(Collector, AFileLastWrittenAtTheReferenceInstantToTheNanosecondIsCollected) {
    CollectorTree t;
    const struct {
        const char* name;
        int64_t offset;  // from the reference, in nanoseconds
        bool collected;
    } cases[] = {
        {"before.txt", -1, false},
        {"at.txt", 0, true},
        {"after.txt", 1, true},
        {"whole-second-before.txt", -fixture::kSecond, false},
    };
    for (const auto& c : cases) fixture::SetWriteTimeNs(t.Write(c.name, c.name), t.since + c.offset);
    EXPECT_EQ(t.Pass().ending, PassOutcome::completed);
    for (const auto& c : cases) EXPECT_EQ(fixture::Exists(t.InResult(c.name)), c.collected) << c.name;
    EXPECT_EQ(t.Copy("at.txt"), "at.txt");
}

// Three files of one name whose listing order disagrees with their write
// order: the newest is collected whatever order the system lists them in.
TEST(Collector, TheNewestOfAShareNameWinsAndAnOlderOneStandsInForIt) {
    CollectorTree t;
    const int64_t base = t.since + 10 * fixture::kSecond;
    struct File {
        const char* relative;
        int64_t written;
    };
    // Whatever order the system lists the three in, the newest sits
    // elsewhere in one of these, so that some order of writes disagrees
    // with the listing.
    const File orders[][3] = {
        {{"a/note.txt", 1}, {"b/note.txt", 2}, {"note.txt", 3}},
        {{"note.txt", 1}, {"b/note.txt", 2}, {"a/note.txt", 3}},
        {{"b/note.txt", 1}, {"note.txt", 2}, {"a/note.txt", 3}},
    };
    for (const auto& order : orders) {
        CollectorTree u;
        for (const File& f : order) {
            const std::string path = u.Write(f.relative, f.relative);
            fixture::SetWriteTimeNs(path, base + f.written * 1000);
        }
        const PassOutcome outcome = u.Pass();
        EXPECT_EQ(outcome.copied, 1);
        EXPECT_EQ(outcome.notKept, 2);
        EXPECT_EQ(u.Copy("note.txt"), order[2].relative) << "the newest, written last";
    }

    // On equal times the later path in byte order.
    const std::string a = t.Write("a/x.txt", "in a"), b = t.Write("b/x.txt", "in b");
    fixture::SetWriteTimeNs(a, base);
    fixture::SetWriteTimeNs(b, base);
    EXPECT_EQ(t.Pass().copied, 1);
    EXPECT_EQ(t.Copy("x.txt"), "in b");
    // The newest emptied: still the newest, collected as an empty copy.
    t.Write("b/x.txt", "");
    fixture::SetWriteTimeNs(b, base + 5 * fixture::kSecond);
    EXPECT_EQ(t.Pass().copied, 1);
    EXPECT_EQ(t.Copy("x.txt"), "");
    // Unreadable, as seen by an unprivileged pass: the older one stands in,
    // and the unreadable one is named.
    t.Write("b/x.txt", "later again");
    chmod(b.c_str(), 0);
    chown(t.result.c_str(), fixture::kNobody, fixture::kNobody);
    EXPECT_EQ(fixture::RunUnprivileged([&] {
                  Collector collector;
                  const PassOutcome outcome = collector.Run(t.Request());
                  return outcome.copied == 1 && fixture::ReadFile(t.InResult("x.txt")) == "in a" &&
                                 outcome.unreadable.size() == 1 && outcome.unreadable[0].path == b
                             ? 0
                             : 1;
              }),
              0);
}

// Of the files of one name, an empty one is a file like any other: it wins
// when it is the newest, and loses, and is counted as left out, when it is
// not; a name copied empty is copied again once its file has content.
TEST(Collector, EmptyFilesAreCollectedAsEmptyCopiesAndCountedLikeAnyOther) {
    struct Case {
        const char* what;
        const char* older;  // content of a/n.txt, written first
        const char* newer;  // content of b/n.txt, written a second later
        int notKept;
    };
    const Case cases[] = {
        {"an empty file alone", nullptr, "", 0},
        {"an empty file newer than one with content", "older", "", 1},
        {"an empty file older than one with content", "", "newer", 1},
        {"two empty files", "", "", 1},
    };
    for (const Case& c : cases) {
        CollectorTree t;
        const int64_t base = t.since + 10 * fixture::kSecond;
        if (c.older != nullptr) fixture::SetWriteTimeNs(t.Write("a/n.txt", c.older), base);
        const std::string newer = t.Write("b/n.txt", c.newer);
        fixture::SetWriteTimeNs(newer, base + fixture::kSecond);
        LetTheFileClockMove();
        PassOutcome outcome = t.Pass();
        EXPECT_EQ(outcome.ending, PassOutcome::completed) << c.what;
        EXPECT_EQ(outcome.copied, 1) << c.what;
        EXPECT_EQ(outcome.bytes, std::string(c.newer).size()) << c.what;
        EXPECT_EQ(outcome.notKept, c.notKept) << c.what;
        EXPECT_EQ(t.collector.NotKeptNow(), c.notKept) << c.what;
        ASSERT_TRUE(fixture::Exists(t.InResult("n.txt"))) << c.what;
        EXPECT_EQ(t.Copy("n.txt"), c.newer) << c.what;

        // Up to date while it stays as it is; copied again once it changes.
        outcome = t.Pass();
        EXPECT_EQ(outcome.copied, 0) << c.what;
        EXPECT_EQ(outcome.upToDate, 1) << c.what;
        fixture::WriteFile(newer, "content at last");
        outcome = t.Pass();
        EXPECT_EQ(outcome.copied, 1) << c.what;
        EXPECT_EQ(t.Copy("n.txt"), "content at last") << c.what;
        // Its older namesake was told of once: not again.
        EXPECT_EQ(outcome.notKept, 0) << c.what;
        EXPECT_EQ(t.collector.NotKeptNow(), c.notKept) << c.what;
    }
}

// The files not kept are counted once for their name, however many passes
// look at it, and not at all once its destination is one no copy replaces.
TEST(Collector, FilesNotKeptCountOnceAndNotForADestinationLeftAsItIs) {
    struct Case {
        const char* name;
        void (*block)(const std::string& destination);
    };
    const Case cases[] = {
        {"a directory", [](const std::string& d) { fixture::MakeDir(d); }},
        {"a link", [](const std::string& d) { symlink("elsewhere", d.c_str()); }},
        {"a read-only file",
         [](const std::string& d) {
             fixture::WriteFile(d, "the user's");
             fixture::SetReadOnly(d, true);
         }},
    };
    for (const Case& c : cases) {
        CollectorTree t;
        const int64_t base = t.since + 10 * fixture::kSecond;
        fixture::SetWriteTimeNs(t.Write("a/n.txt", "older"), base);
        fixture::SetWriteTimeNs(t.Write("b/n.txt", "newer"), base + fixture::kSecond);
        EXPECT_EQ(t.Pass().copied, 1) << c.name;
        EXPECT_EQ(t.collector.NotKeptNow(), 1) << c.name;
        const PassOutcome again = t.Pass();
        EXPECT_EQ(again.copied + again.upToDate, 1) << c.name;
        EXPECT_EQ(t.collector.NotKeptNow(), 1) << c.name;

        ASSERT_EQ(unlink(t.InResult("n.txt").c_str()), 0);
        c.block(t.InResult("n.txt"));
        const PassOutcome outcome = t.Pass();
        EXPECT_EQ(outcome.ending, PassOutcome::completed) << c.name;
        EXPECT_EQ(outcome.copied + outcome.upToDate, 0) << c.name;
        EXPECT_EQ(t.collector.NotKeptNow(), 0) << c.name;
    }
}

TEST(Collector, CollectsEmptyFilesAndKeepsReadOnlyCopies) {
    CollectorTree t;
    t.Write("empty.txt", "");
    fixture::WriteFile(t.InResult("empty.txt"), "an older copy");
    t.Write("guarded.txt", "new");
    fixture::WriteFile(t.InResult("guarded.txt"), "the user's");
    fixture::SetReadOnly(t.InResult("guarded.txt"), true);
    // What a destination cannot be replaced by: a directory, a link.
    t.Write("dir.txt", "new");
    fixture::MakeDir(t.InResult("dir.txt"));
    t.Write("link.txt", "new");
    symlink("elsewhere", t.InResult("link.txt").c_str());
    // A large file is not even copied for a destination it cannot replace.
    t.Write("guarded.iso", std::string(1 << 20, 'i'));
    fixture::WriteFile(t.InResult("guarded.iso"), "the user's");
    fixture::SetReadOnly(t.InResult("guarded.iso"), true);
    struct Started : PassProgress {
        void OnFileStarted(const std::string& source) override { started.push_back(source); }
        std::vector<std::string> started;
    } progress;

    const PassOutcome outcome = t.Pass(&progress);
    EXPECT_EQ(outcome.ending, PassOutcome::completed);
    EXPECT_EQ(outcome.listed, 5);
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(std::count(progress.started.begin(), progress.started.end(), t.target + "/guarded.iso"), 0);
    EXPECT_EQ(t.Copy("guarded.iso"), "the user's");
    EXPECT_EQ(t.Copy("empty.txt"), "");
    EXPECT_EQ(t.Copy("guarded.txt"), "the user's");
    EXPECT_TRUE(fixture::IsReadOnly(t.InResult("guarded.txt")));
    EXPECT_EQ(fixture::ModeOf(t.InResult("dir.txt")) & 0777, 0755u);
    char target[64] = {};
    EXPECT_GT(readlink(t.InResult("link.txt").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "elsewhere");
}

TEST(Collector, ACopyKeepsItsSourcesBitsLessTheUmaskAndIsAlwaysItsOwnersToWrite) {
    struct Case {
        unsigned source;
        unsigned umask;
        unsigned copy;
    };
    const Case cases[] = {
        {0600, 022, 0600},  {0644, 022, 0644}, {0666, 022, 0644}, {0666, 002, 0664},
        {0640, 077, 0600},  {0755, 022, 0755}, {0444, 022, 0644}, {04755, 022, 0755},
        {02775, 002, 0775}, {01777, 0, 0777},  {0000, 022, 0600}, {0644, 0277, 0600},
        {0711, 022, 0711},  {0100, 022, 0700}, {0751, 027, 0750}, {0555, 0, 0755},
    };
    for (const Case& c : cases) {
        CollectorTree t;
        const std::string source = t.Write("file.bin", "content");
        ASSERT_EQ(chmod(source.c_str(), c.source), 0);
        const int status = fixture::RunInChild([&] {
            umask(c.umask);
            Collector collector;
            return collector.Run(t.Request()).copied == 1 ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fixture::ModeOf(t.InResult("file.bin")), c.copy)
            << std::oct << "source " << c.source << ", umask " << c.umask;
        EXPECT_EQ(CopyMode(c.source, c.umask), c.copy);
    }
}

// What a killed run may leave behind is cleared; what merely looks like it,
// or is another live run's, stays.
TEST(Collector, TemporaryFilesAreItsOwnNeverCollectedAndOnlyAbandonedOnesCleared) {
    CollectorTree t;
    HeldDirectory result;
    ASSERT_EQ(result.Open(t.result, 0), 0);
    // A user's file with such a name, and what a killed run and a live one
    // leave: both marked as ours, only the live one still held.
    const std::string users = ".quillmere-1234567-deadbeef.part";
    fixture::WriteFile(t.InResult(users), "the user's own");
    const std::string abandoned = fixture::AbandonedTemporaryFile(result, "half a copy");
    const auto live = fixture::HeldTemporaryFile(result, "a copy in the making");
    // Another user's live copy: a process of nobody's that holds its file
    // until it is told to let go.
    chmod(t.result.c_str(), 0777);
    int held[2], done[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t other = fork();
    if (other == 0) {
        if (setresgid(fixture::kNobody, fixture::kNobody, fixture::kNobody) != 0 ||
            setresuid(fixture::kNobody, fixture::kNobody, fixture::kNobody) != 0)
            _exit(1);
        HeldDirectory own;
        TemporaryFile file;
        if (own.Open(t.result, 0) != 0 || file.Create(own, 0644, TemporaryNaming::named) != 0) _exit(2);
        const std::string& name = file.Name();
        if (write(held[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(3);
        char go;
        (void)!read(done[0], &go, 1);
        _exit(0);
    }
    char othersName[256] = {};
    ASSERT_GT(read(held[0], othersName, sizeof othersName - 1), 0);
    t.Write(".quillmere-99-12345678.part", "looks like ours");
    t.Write("real.txt", "real");

    const PassOutcome outcome = t.Pass();
    EXPECT_EQ(outcome.listed, 1);
    EXPECT_EQ(t.Names(), fixture::Sorted({users, live->name, othersName, "real.txt"}));
    // Once its maker has let go, it is abandoned too, and the next run that
    // holds the result directory removes it.
    (void)!write(done[1], "x", 1);
    waitpid(other, nullptr, 0);
    for (int fd : {held[0], held[1], done[0], done[1]}) close(fd);
    Collector next;
    next.Run(t.Request());
    EXPECT_EQ(t.Names(), fixture::Sorted({users, live->name, "real.txt"}));
    EXPECT_TRUE(IsTemporaryFileName(abandoned.c_str()));
    for (const char* name : {".quillmere-.part", ".quillmere-12-1234567.part", ".quillmere-12-1234567g.part",
                             "quillmere-12-12345678.part", ".quillmere-x-12345678.part"})
        EXPECT_FALSE(IsTemporaryFileName(name)) << name;
}

TEST(Collector, AFullDiskNamesTheCopyAndLeavesTheOldOneWhole) {
    CollectorTree t;
    fixture::SmallDisk disk(t.tree.Path("small"));
    PassRequest request = WholeTreePass(t.target, disk.Path(), t.since);
    t.Write("big.bin", "the copy that fits");
    ASSERT_EQ(t.collector.Run(request).copied, 1);
    t.Write("big.bin", std::string(256 * 1024, 'b'));

    const PassOutcome outcome = t.collector.Run(request);
    EXPECT_EQ(outcome.ending, PassOutcome::failed);
    const std::string destination = disk.Path() + "/big.bin";
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].kind, PassError::file);
    EXPECT_EQ(outcome.errors[0].error, ENOSPC);
    EXPECT_EQ(outcome.errors[0].path, destination);
    EXPECT_EQ(fixture::ReadFile(destination), "the copy that fits");
    EXPECT_EQ(fixture::ListNames(disk.Path()), Names{"big.bin"});

    disk.Grow();
    EXPECT_EQ(t.collector.Run(request).copied, 1);
    EXPECT_EQ(fixture::ReadFile(destination), std::string(256 * 1024, 'b'));
}

TEST(Collector, NeverOpensAFifoSoItsWriterWaitsForItsRealReader) {
    CollectorTree t;
    const std::string pipe = t.target + "/log.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        const int fd = open(pipe.c_str(), O_WRONLY);  // waits for a reader
        if (fd >= 0 && write(fd, "line\n", 5) == 5) written = true;
        if (fd >= 0) close(fd);
    });
    t.Write("plain.txt", "plain");

    EXPECT_EQ(t.Pass().listed, 1);
    EXPECT_FALSE(written.load());
    // The real reader gets the line.
    const int fd = open(pipe.c_str(), O_RDONLY);
    char line[16] = {};
    EXPECT_EQ(read(fd, line, sizeof line - 1), 5);
    close(fd);
    writer.join();
    EXPECT_STREQ(line, "line\n");
}

// Asks to stop once the pass has asked often enough, or once it has begun
// to copy a given file.
class StopAfter : public PassProgress {
public:
    explicit StopAfter(int questions, const char* file = nullptr) : m_left(questions), m_file(file) {}
    void OnFileStarted(const std::string& source) override {
        if (m_file && source.find(m_file) != std::string::npos) m_stop = true;
    }
    void OnFileCopied(const std::string&, const std::string&, uint64_t) override { ++copied; }
    bool IsStopRequested() override {
        ++questions;
        return m_stop || (m_left >= 0 && m_left-- == 0);
    }
    int copied = 0;
    int questions = 0;

private:
    int m_left;
    const char* m_file;
    bool m_stop = false;
};

TEST(Collector, AStopEndsItInTheScanOrInACopyWithNoCopyHalfMade) {
    CollectorTree t;
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 200; ++f) t.Write("d" + std::to_string(d) + "/f" + std::to_string(f), "x");
    StopAfter inTheScan(5);
    PassOutcome outcome = t.Pass(&inTheScan);
    EXPECT_EQ(outcome.ending, PassOutcome::stopped);
    EXPECT_EQ(outcome.listed, 0);
    EXPECT_EQ(t.Names(), Names{});

    CollectorTree big;
    big.Write("big.bin", std::string(64 * 1024 * 1024, 'z'));
    fixture::WriteFile(big.InResult("big.bin"), "the old copy");
    StopAfter inTheCopy(-1, "big.bin");
    outcome = big.Pass(&inTheCopy);
    EXPECT_EQ(outcome.ending, PassOutcome::stopped);
    EXPECT_EQ(inTheCopy.copied, 0);
    EXPECT_EQ(big.Names(), Names{"big.bin"});
    EXPECT_EQ(big.Copy("big.bin"), "the old copy");
}

// A pass plans and copies its names a batch at a time, so that its plans
// weigh little beside the index: every batch is copied, and a stop in a
// later one leaves its names and those after to the next pass, with what
// the batches before it copied in place and whole.
TEST(Collector, APassOfMoreNamesThanItPlansAtOnceCopiesThemAllAndAStopLeavesTheRest) {
    constexpr int kFiles = 2500;  // more than two batches
    auto fill = [](CollectorTree& t) {
        for (int f = 0; f < kFiles; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "f%04d", f);
            t.Write("d" + std::to_string(f % 7) + "/" + name, name);
        }
    };
    auto copiedWhole = [](const CollectorTree& t) {
        for (const std::string& name : t.Names())
            if (t.Copy(name) != name) return false;
        return true;
    };

    CollectorTree all;
    fill(all);
    PassOutcome outcome = all.Pass();
    EXPECT_EQ(outcome.ending, PassOutcome::completed);
    EXPECT_EQ(outcome.listed, kFiles);
    EXPECT_EQ(outcome.copied, kFiles);
    EXPECT_EQ(all.Names().size(), static_cast<size_t>(kFiles));
    EXPECT_TRUE(copiedWhole(all));

    CollectorTree stopped;
    fill(stopped);
    StopAfter inTheThirdBatch(-1, "f2400");
    outcome = stopped.Pass(&inTheThirdBatch);
    EXPECT_EQ(outcome.ending, PassOutcome::stopped);
    const Names before = stopped.Names();
    EXPECT_LT(before.size(), static_cast<size_t>(kFiles));
    for (int f = 0; f < 2048; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", f);
        ASSERT_TRUE(std::binary_search(before.begin(), before.end(), name)) << name;
    }
    EXPECT_TRUE(copiedWhole(stopped));
    outcome = stopped.Pass();
    EXPECT_EQ(outcome.ending, PassOutcome::completed);
    EXPECT_EQ(outcome.copied, kFiles - static_cast<int>(before.size()));
    EXPECT_EQ(stopped.Names().size(), static_cast<size_t>(kFiles));
    EXPECT_TRUE(copiedWhole(stopped));
}

// Where no thread can be started (the user's processes at their limit),
// the pass copies on its own thread what it would copy on several.
TEST(Collector, APassWithNoThreadToBeHadCopiesOnItsOwn) {
    const int status = fixture::RunUnprivileged([] {
        CollectorTree t;
        for (int d = 0; d < 12; ++d)
            for (int f = 0; f < 10; ++f) t.Write("d" + std::to_string(d) + "/e/f" + std::to_string(d * 10 + f), "x");
        const struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 2;
        const PassOutcome outcome = t.Pass();
        return outcome.ending == PassOutcome::completed && outcome.copied == 120 && t.Names().size() == 120 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

// A stop is asked for every thousand or so entries of a listing, so that
// one directory of many files does not hold it up: counted on files that
// are no candidates, so that only the walk asks.
TEST(Collector, AStopIsAskedForWithinTheListingOfOneLargeDirectory) {
    CollectorTree t;
    for (int f = 0; f < 5000; ++f) {
        const std::string path = t.Write("big/f" + std::to_string(f), "x");
        fixture::SetWriteTimeNs(path, t.since - fixture::kSecond);
    }
    StopAfter never(-1);
    EXPECT_EQ(t.Pass(&never).ending, PassOutcome::completed);
    // Two directories, and four times a thousand entries of the large one.
    EXPECT_GE(never.questions, 2 + 4);
    StopAfter inTheListing(2);  // the root's and the large one's own questions pass
    EXPECT_EQ(t.Pass(&inTheListing).ending, PassOutcome::stopped);
    EXPECT_EQ(inTheListing.questions, 3);
}

// The peak resident memory of this process since the count was reset.
long PeakKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long peak = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
    if (status) std::fclose(status);
    return peak;
}

TEST(Collector, CopiesAFileLargerThan4GiBInBoundedMemoryKeepingItsHoles) {
    CollectorTree t;
    const std::string source = t.Write("huge.img", "start");
    const off_t size = 5LL << 30;
    const int fd = open(source.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "middle", 6, size / 2), 6);
    ASSERT_EQ(pwrite(fd, "end", 3, size - 3), 3);
    close(fd);

    const int status = fixture::RunInChild([&] {
        // The peak is counted from here (writing 5 to clear_refs resets it).
        FILE* reset = std::fopen("/proc/self/clear_refs", "w");
        if (reset == nullptr || std::fputs("5", reset) < 0) return 2;
        std::fclose(reset);
        const long before = PeakKilobytes();
        Collector collector;
        if (collector.Run(t.Request()).copied != 1) return 3;
        // A pass that read the file into memory would take 5 GiB.
        return PeakKilobytes() - before < 64 * 1024 ? 0 : 4;
    });
    EXPECT_EQ(status, 0);

    const std::string copy = t.InResult("huge.img");
    struct stat st;
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_LT(st.st_blocks * 512, 64 * 1024 * 1024);  // the holes stayed holes
    const int in = open(copy.c_str(), O_RDONLY);
    char start[5], middle[6], end[3];
    EXPECT_EQ(pread(in, start, 5, 0), 5);
    EXPECT_EQ(pread(in, middle, 6, size / 2), 6);
    EXPECT_EQ(pread(in, end, 3, size - 3), 3);
    close(in);
    EXPECT_EQ(std::string(start, 5), "start");
    EXPECT_EQ(std::string(middle, 6), "middle");
    EXPECT_EQ(std::string(end, 3), "end");
}

}  // namespace
