// quillmere-collect --state as a person or a service runs it: a state file
// that nobody else controls (refused in the tree or the result, as another
// user's, through a link, when others may write it, when it is no regular
// file, at once and with a word), a state of the version before read on, a
// --once whose state cannot be kept failing, and a run killed after some
// passes whose journal the next run goes on from, with nothing lost and
// nothing copied again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "FileClock.h"
#include "Privileges.h"
#include "SmallDisk.h"
#include "StateFile.h"
#include "TempTree.h"

namespace {

using fixture::CollectProcess;
using fixture::CollectRun;
using fixture::RunCollect;
using fixture::TempTree;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct Watched {
    explicit Watched(TempTree& tree) : target(tree.Path("tree")), result(tree.Path("collected")) {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
    }
    std::string target, result;
};

std::string Since() { return "--since=@" + std::to_string(fixture::Now() - 100); }

bool Says(const CollectRun& run, const std::string& text) { return run.err.find(text) != std::string::npos; }

std::vector<std::string> PassLines(const std::string& out) {
    std::vector<std::string> passes;
    for (const std::string& line : fixture::Lines(out))
        if (fixture::IsPassLine(line)) passes.push_back(line);
    return passes;
}

TEST(State, IsRefusedInTheTreeOrTheResultAlsoThroughALink) {
    TempTree tree;
    Watched dirs(tree);
    fixture::WriteFile(dirs.target + "/a.txt", "to collect");
    symlink(dirs.target.c_str(), tree.Path("alias").c_str());
    struct Case {
        std::string state;
        const char* says;
    };
    const Case cases[] = {
        {dirs.target + "/qm.state", "lies in the watched tree"},
        {tree.Path("alias/qm.state"), "lies in the watched tree"},
        {dirs.result + "/qm.state", "lies in the result directory"},
    };
    for (const Case& c : cases) {
        const CollectRun run = RunCollect({"--once", "--state", c.state, Since(), dirs.target, dirs.result});
        EXPECT_EQ(run.status, 2) << c.state;
        EXPECT_TRUE(Says(run, c.says)) << run.err;
        EXPECT_FALSE(fixture::Exists(c.state));
        EXPECT_TRUE(fixture::SortedNames(dirs.result).empty());
    }
}

// What would block the start, fill its memory or take long to read is
// refused before it is read, with a word of what it is.
TEST(State, WhatIsNoStateFileOfTheUsersOwnIsRefusedAtOnceAndSaysWhy) {
    TempTree tree;
    Watched dirs(tree);
    const std::string fifo = tree.Path("fifo"), zeros = tree.Path("zeros"), open = tree.Path("open");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fixture::WriteFile(zeros, "");
    chmod(zeros.c_str(), 0600);
    ASSERT_EQ(truncate(zeros.c_str(), 300LL << 20), 0);
    ASSERT_EQ(SaveWatchState(open, SavedWatch()), 0);
    chmod(open.c_str(), 0666);
    struct Case {
        std::string state;
        const char* says;
    };
    const Case cases[] = {
        {fifo, "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {zeros, "is not taken as a state file: it is no state file of quillmere-collect"},
        {open, "Other users may write to the state file"},
    };
    for (const Case& c : cases) {
        const CollectRun run = RunCollect({"--once", "--state", c.state, dirs.target, dirs.result}, {}, seconds(20));
        EXPECT_EQ(run.status, 2) << c.state;
        EXPECT_TRUE(Says(run, c.says)) << run.err;
    }
    struct stat st;
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);  // left as it was
}

// Root in a directory that every user may write into: a state planted there
// by nobody (a reference time in 2100 would collect nothing), or a link at
// its name to a file of root's, is refused and left alone.
TEST(State, ANameThatAnotherUserPlantedInASharedDirectoryIsRefusedAndLeftAlone) {
    TempTree tree;
    Watched dirs(tree);
    fixture::WriteFile(dirs.target + "/a.txt", "to collect");
    const std::string shared = tree.Path("shared");
    fixture::MakeDir(shared);
    chmod(shared.c_str(), 01777);
    chmod(tree.Root().c_str(), 0755);
    const std::string precious = tree.Path("precious");
    fixture::WriteFile(precious, "root's own");
    const std::string planted = shared + "/planted.state", linked = shared + "/linked.state";
    ASSERT_EQ(fixture::RunUnprivileged([&] {
                  SavedWatch state;
                  state.target = dirs.target;
                  state.result = dirs.result;
                  state.since = 4102444800LL * 1000000000;  // 2100-01-01
                  if (SaveWatchState(planted, state) != 0) return 1;
                  return symlink(precious.c_str(), linked.c_str()) == 0 ? 0 : 2;
              }),
              0);
    const std::string plantedBytes = fixture::ReadFile(planted);

    CollectRun run = RunCollect({"--once", "--state", planted, dirs.target, dirs.result});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Says(run, "belongs to another user (user ID 65534)")) << run.err;
    EXPECT_EQ(fixture::ReadFile(planted), plantedBytes);

    run = RunCollect({"--once", "--state", linked, dirs.target, dirs.result});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Says(run, "is a symbolic link")) << run.err;
    struct stat st;
    ASSERT_EQ(lstat(linked.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fixture::ReadFile(precious), "root's own");
    EXPECT_TRUE(fixture::SortedNames(dirs.result).empty());
}

TEST(State, KeptForAnotherResultIsRefused) {
    TempTree tree;
    Watched dirs(tree);
    const std::string state = tree.Path("qm.state"), other = tree.Path("other");
    fixture::MakeDir(other);
    ASSERT_EQ(RunCollect({"--once", "--state", state, dirs.target, dirs.result}).status, 0);
    const CollectRun run = RunCollect({"--once", "--state", state, dirs.target, other});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Says(run, "is kept for another watch")) << run.err;
    EXPECT_TRUE(Says(run, "into '" + dirs.result + "'")) << run.err;
}

// A state file as the version before the journal wrote it: its record
// says the copy there holds its file, which is not copied again, and the
// file is written anew in today's form.
TEST(State, AStateOfTheVersionBeforeIsReadAndGoneOnFrom) {
    TempTree tree;
    Watched dirs(tree);
    const std::string state = tree.Path("qm.state");
    const int64_t since = (fixture::Now() - 100) * 1000000000;
    fixture::WriteFile(dirs.target + "/kept.txt", "copied by the earlier version");
    fixture::WriteFile(dirs.result + "/kept.txt", "copied by the earlier version");
    fixture::WriteFile(dirs.target + "/new.txt", "written since");
    const auto stateLine = [](const std::string& path) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) throw std::runtime_error("stat " + path);
        char line[200];
        std::snprintf(line, sizeof line, "%llu %llu %lld %lld %lld %o", static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                      static_cast<unsigned>(st.st_mode & 07777));
        return std::string(line);
    };
    struct stat result;
    ASSERT_EQ(stat(dirs.result.c_str(), &result), 0);
    fixture::WriteFile(state, "quillmere watch state 1\ntarget " + dirs.target + "\nresult " + dirs.result +
                                  "\nresult-identity " + std::to_string(result.st_dev) + " " +
                                  std::to_string(result.st_ino) + "\nsince " + std::to_string(since) +
                                  "\nrecord kept.txt\nsource kept.txt\nsource-state " +
                                  stateLine(dirs.target + "/kept.txt") + "\nwritten-state " +
                                  stateLine(dirs.result + "/kept.txt") + "\ntrusted 1\nend\n");
    chmod(state.c_str(), 0600);

    const CollectRun run = RunCollect({"--once", "--state", state, dirs.target, dirs.result});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> passes = PassLines(run.out);
    ASSERT_EQ(passes.size(), 1u) << run.out;
    EXPECT_NE(passes[0].find(" copied 1 file, 13 bytes"), std::string::npos) << passes[0];
    EXPECT_EQ(fixture::ReadFile(dirs.result + "/new.txt"), "written since");
    EXPECT_EQ(fixture::ReadFile(state).rfind("quillmere watch state 2\n", 0), 0u);
}

// On a disk that has room for the state as the run begins and none for
// what its pass copied: the copies are there, and --once fails, for the
// next run would copy them again.
TEST(State, OnceFailsWhenItsStateCannotBeKept) {
    TempTree tree;
    Watched dirs(tree);
    for (int i = 0; i < 40; ++i) fixture::WriteFile(dirs.target + "/file-" + std::to_string(i) + ".txt", "bytes");
    fixture::SmallDisk disk(tree.Path("small"));
    {
        // One page left, for the state as the run begins.
        fixture::WriteFile(disk.Path() + "/spare", std::string(4096, 's'));
        const int filler = ::open((disk.Path() + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
        ASSERT_EQ(unlink((disk.Path() + "/spare").c_str()), 0);
    }
    const std::string state = disk.Path() + "/qm.state";
    const CollectRun run = RunCollect({"--once", "--state", state, Since(), dirs.target, dirs.result});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Says(run, "The state cannot be kept in '" + state + "': No space left on device")) << run.err;
    EXPECT_EQ(fixture::SortedNames(dirs.result).size(), 40u);
    // What it holds is the state as the run began, whole.
    SavedWatch kept;
    std::string problem;
    ASSERT_EQ(LoadWatchState(state, kept, problem), 0) << problem;
    EXPECT_TRUE(kept.records.empty());
}

bool IsStoppedProcess(pid_t pid) {
    char text[512] = {};
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) close(fd);
    const char* end = n > 0 ? std::strrchr(text, ')') : nullptr;
    return end != nullptr && end[1] == ' ' && end[2] == 'T';
}

// Writes a file while the command waits, stopped, and lets it go on once
// the file clock has passed the write: the copy it then makes begins after
// the write, and is trusted.
::testing::AssertionResult WriteWhileStopped(CollectProcess& collect, const std::string& path,
                                             const std::string& content) {
    if (!collect.WaitUntilIdle()) return ::testing::AssertionFailure() << "not idle";
    collect.Signal(SIGSTOP);
    if (!fixture::WaitUntil([&] { return IsStoppedProcess(collect.Pid()); }, [] {}))
        return ::testing::AssertionFailure() << "not stopped";
    fixture::WriteFile(path, content);
    const int64_t written = FileTimeNow();
    fixture::WaitUntil([&] { return FileTimeNow() > written; }, [] {});
    collect.Signal(SIGCONT);
    return ::testing::AssertionSuccess();
}

bool WaitForCopy(CollectProcess& collect, const std::string& path, const std::string& content) {
    return fixture::WaitUntil([&] { return fixture::Exists(path) && fixture::ReadFile(path) == content; },
                              [&] { collect.ReadOutput(milliseconds(20)); });
}

int EntriesIn(const std::string& journal) {
    int entries = 0;
    for (const std::string& line : fixture::Lines(fixture::ReadFile(journal)))
        if (line.rfind("entry ", 0) == 0) ++entries;
    return entries;
}

TEST(State, AKilledRunsJournalIsGoneOnFromWithNothingLostAndNothingCopiedAgain) {
    TempTree tree;
    Watched dirs(tree);
    const std::string state = tree.Path("qm.state");
    {
        CollectProcess first({"--state", state, Since(), dirs.target, dirs.result});
        ASSERT_TRUE(first.WaitForLine("Watching")) << first.Err();
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            ASSERT_TRUE(WriteWhileStopped(first, dirs.target + "/" + name, std::string("bytes of ") + name));
            ASSERT_TRUE(WaitForCopy(first, dirs.result + "/" + name, std::string("bytes of ") + name)) << first.Err();
        }
        ASSERT_TRUE(first.WaitUntilIdle());
        first.Signal(SIGKILL);  // as a crash would end it
        first.WaitForExit();
    }
    // The whole state as it began, and what the passes changed after it.
    EXPECT_GE(EntriesIn(state), 3);
    fixture::WriteFile(dirs.target + "/while-down.txt", "written while none ran");

    CollectProcess second({"--state", state, dirs.target, dirs.result});
    ASSERT_TRUE(WaitForCopy(second, dirs.result + "/while-down.txt", "written while none ran")) << second.Err();
    ASSERT_TRUE(second.WaitUntilIdle());
    second.Signal(SIGTERM);
    EXPECT_EQ(second.WaitForExit(), 0);
    const std::vector<std::string> passes = PassLines(second.Out());
    ASSERT_EQ(passes.size(), 1u) << second.Out();
    EXPECT_NE(passes[0].find(" copied 1 file, 22 bytes"), std::string::npos) << passes[0];
    EXPECT_EQ(fixture::SortedNames(dirs.result),
              (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "while-down.txt"}));
}

}  // namespace
