// What quillmere-collect collects, as a user finds it on real trees: every
// write from its first instant, a build started right after it, the newest
// file of a shared name and a word for the ones not kept, executables that
// stay executable, parts of the tree left out and left unwatched, a
// killed copy's temporary file gone at the next start, and a state that a
// restart goes on from.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "Nanoseconds.h"
#include "TempTree.h"
#include "TestMounts.h"

namespace {

using fixture::CollectProcess;
using fixture::CollectRun;
using fixture::RunCollect;
using fixture::TempTree;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Wall-clock time in nanoseconds, from CLOCK_REALTIME rather than a steady clock because the
// result is turned into a file's write time. The seconds are widened to 64 bits before the
// multiplication, so the product does not depend on the width of time_t.
int64_t NowNs() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

// Makes both directories as it is constructed, so a test starts with an empty tree and an empty
// result. They lie side by side under the TempTree, which keeps collected files from turning up as
// new files in the watched tree.
struct Directories {
    explicit Directories(TempTree& tree) : target(tree.Path("tree")), result(tree.Path("collected")) {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
    }
    std::string target, result;
};

// Compares the whole content, so a file that exists but still holds other or partial data counts
// as not there yet. Between checks it reads the command's output, since a command blocked on a
// full pipe would never get to the copy.
bool WaitForFile(CollectProcess& collect, const std::string& path, const std::string& content,
                 milliseconds deadline = seconds(10)) {
    return fixture::WaitUntil([&] { return fixture::Exists(path) && fixture::ReadFile(path) == content; },
                              [&] { collect.ReadOutput(milliseconds(20)); }, deadline);
}

// The watches of the tree watch: those of the instance that holds more than
// the one watch on the result directory.
int TreeWatches(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    int most = 0;
    for (const std::string& fd : fixture::ListNames(fds)) {
        // readlink does not terminate what it writes; the zeroed buffer, filled to at most one
        // byte short of its size, keeps the text a valid C string.
        char target[256] = {};
        // A descriptor whose link cannot be read, for instance because it was closed after the
        // listing, is passed over.
        if (readlink((fds + "/" + fd).c_str(), target, sizeof target - 1) < 0) continue;
        if (std::string(target) != "anon_inode:inotify") continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
        int watches = 0;
        // The kernel lists each watch of an inotify instance as one fdinfo line beginning "inotify
        // wd:". Searching backwards from position 0 matches that prefix alone, and the comparison
        // adds 1 or 0.
        for (std::string line; std::getline(info, line);) watches += line.rfind("inotify wd:", 0) == 0;
        // The largest count is kept, not the sum: instances with 7 watches and 1 watch give 7.
        // With no inotify instance the result stays 0.
        most = std::max(most, watches);
    }
    return most;
}

TEST(Rules, AFileWrittenJustAfterTheStartIsCollectedAndOneASecondBeforeIsNot) {
    TempTree tree;
    Directories dirs(tree);
    // Taken before the command is started, so that both the old file's time and the ten
    // milliseconds below are measured from a moment no later than its start.
    const int64_t before = NowNs();
    fixture::WriteFile(dirs.target + "/before.txt", "a second before the start");
    // The time is split into whole seconds and the nanoseconds left over: 1 s before 5.3 s is 4.3
    // s, passed as 4 and 300000000.
    fixture::SetWriteTime(dirs.target + "/before.txt", (before - kSecond) / kSecond, (before - kSecond) % kSecond);
    CollectProcess collect({dirs.target, dirs.result});
    // 10 ms after the command began, before its watch may even be armed.
    fixture::WaitUntil([&] { return NowNs() >= before + 10 * 1000000; }, [] {}, seconds(1));
    fixture::WriteFile(dirs.target + "/after.txt", "ten milliseconds after");
    EXPECT_TRUE(WaitForFile(collect, dirs.result + "/after.txt", "ten milliseconds after")) << collect.Err();
    // That before.txt is missing proves something only after the passes have ended; checked
    // earlier, it might merely not have been copied yet.
    ASSERT_TRUE(collect.WaitUntilIdle());
    EXPECT_FALSE(fixture::Exists(dirs.result + "/before.txt"));
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
}

// The README's example: the command in the background, and a build at once.
TEST(Rules, ABuildStartedRightAfterTheCommandIsCollectedWhole) {
    TempTree tree;
    Directories dirs(tree);
    // Each object file holds its own name, the library joins the two, and the program is a copy of
    // the library. The content of bin/app therefore shows that the whole chain ran in order.
    std::ofstream(dirs.target + "/Makefile") << "all: obj/a.o obj/b.o lib/c.a bin/app doc/d.txt\n"
                                                "obj/%.o:\n\tmkdir -p obj && echo $@ > $@\n"
                                                "lib/c.a: obj/a.o obj/b.o\n\tmkdir -p lib && cat $^ > $@\n"
                                                "bin/app: lib/c.a\n\tmkdir -p bin && cat $< > $@ && chmod 755 $@\n"
                                                "doc/d.txt:\n\tmkdir -p doc && echo docs > $@\n";
    // Dated well before the start, so the Makefile itself is not a fresh write.
    fixture::SetWriteTime(dirs.target + "/Makefile", fixture::Now() - 100, 0);
    CollectProcess collect({dirs.target, dirs.result});
    // Nothing waits for the "Watching" line first: the build's directories are to appear while the
    // command is still starting. system returns only once make has ended, and a failed build stops
    // the test here.
    ASSERT_EQ(std::system(("make -s -C '" + dirs.target + "' >/dev/null 2>&1").c_str()), 0);
    // Files from obj, lib, bin and doc are all looked for directly in the result directory, by
    // their last name component alone.
    for (const char* name : {"a.o", "b.o", "c.a", "app", "d.txt"})
        EXPECT_TRUE(fixture::WaitUntil([&] { return fixture::Exists(dirs.result + "/" + name); },
                                       [&] { collect.ReadOutput(milliseconds(20)); }))
            << name << "\n"
            << collect.Out() << collect.Err();
    EXPECT_EQ(fixture::ReadFile(dirs.result + "/app"), "obj/a.o\nobj/b.o\n");
    // Executables stay executable.
    struct stat st;
    ASSERT_EQ(stat((dirs.result + "/app").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
}

TEST(Rules, TheNewestOfANameIsCollectedAndTheOthersAreNamed) {
    TempTree tree;
    Directories dirs(tree);
    // Fifty seconds back, so that the offsets of 1 to 3 seconds give times after --since and still
    // in the past.
    const int64_t t = fixture::Now() - 50;
    // The newest, a with offset 3, is written second of the three, so neither the first nor the
    // last one written is the right answer.
    for (const auto& [dir, offset] : {std::pair<const char*, int>{"b", 1}, {"a", 3}, {"c", 2}}) {
        fixture::MakeDir(dirs.target + "/" + dir);
        fixture::WriteFileAt(dirs.target + "/" + dir + "/note.txt", std::string("in ") + dir, t + offset);
    }
    const CollectRun run = RunCollect({"--once", "-v", "--since=@" + std::to_string(t), dirs.target, dirs.result});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixture::ReadFile(dirs.result + "/note.txt"), "in a");
    const std::vector<std::string> lines = fixture::Lines(run.out);
    ASSERT_FALSE(lines.empty());
    // The summary is expected as the last line of output. Its 4 bytes are the content "in a"; the
    // 2 are the copies in b and c.
    EXPECT_NE(lines.back().find(" copied 1 file, 4 bytes, 2 not collected: newer files have the same names"),
              std::string::npos)
        << run.out;
    for (const char* older : {"b", "c"})
        EXPECT_NE(run.out.find("  not collected " + dirs.target + "/" + older + "/note.txt: the newer " + dirs.target +
                               "/a/note.txt has the same name"),
                  std::string::npos)
            << older << "\n"
            << run.out;
}

TEST(Rules, ALeftOutDirectoryIsNeitherCollectedNorWatched) {
    TempTree tree;
    Directories dirs(tree);
    // Parents stand before their children, so each directory's parent exists when it is made.
    for (const char* d : {"src", ".git", ".git/objects", ".git/objects/aa", ".git/refs", "src/sub"})
        fixture::MakeDir(dirs.target + "/" + d);
    // Runs the command once with the given options and returns its number of tree watches. Both
    // runs write the same three files, so the caller can compare what was collected as well as
    // what was watched.
    auto watchesWith = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args = options;
        args.push_back(dirs.target);
        args.push_back(dirs.result);
        CollectProcess collect(args);
        EXPECT_TRUE(collect.WaitForLine("Watching '")) << collect.Err();
        EXPECT_TRUE(collect.WaitUntilIdle());
        // Counted once the command is idle, when its watches are set up, and before the writes
        // below.
        const int watches = TreeWatches(collect.Pid());
        fixture::WriteFile(dirs.target + "/.git/index", "the index");
        fixture::WriteFile(dirs.target + "/.git/objects/aa/object", "an object");
        fixture::WriteFile(dirs.target + "/src/sub/main.c", "int main;");
        EXPECT_TRUE(WaitForFile(collect, dirs.result + "/main.c", "int main;"));
        // main.c arriving shows that the command is collecting; waiting for idle again gives the
        // files under .git their chance too, so the caller may take their absence as final.
        EXPECT_TRUE(collect.WaitUntilIdle());
        collect.Signal(SIGTERM);
        EXPECT_EQ(collect.WaitForExit(), 0);
        return watches;
    };
    const int all = watchesWith({});
    EXPECT_TRUE(fixture::Exists(dirs.result + "/index"));
    // The first run left index and object here, and the checks for their absence after the second
    // run would find them.
    fixture::RemoveTree(dirs.result);
    fixture::MakeDir(dirs.result);
    const int without = watchesWith({"--exclude", ".git/"});
    // The tree has seven directories, its root included, and three remain without .git and the
    // three below it. Taking the difference leaves out whatever both runs watch alike.
    EXPECT_EQ(all - without, 4) << "the four directories of .git";
    EXPECT_FALSE(fixture::Exists(dirs.result + "/index"));
    EXPECT_FALSE(fixture::Exists(dirs.result + "/object"));

    // A pattern that can match nothing is a wrong argument.
    for (const char* pattern : {"", "/", "//"}) {
        const CollectRun run = RunCollect({"--once", "--exclude", pattern, dirs.target, dirs.result});
        EXPECT_EQ(run.status, 2) << pattern;
        EXPECT_NE(run.err.find("can match nothing"), std::string::npos) << run.err;
    }
}

// On FUSE a copy has a temporary name while it is made: a kill leaves it,
// and the next start, with no change in the tree, removes it.
TEST(Rules, AKilledCopysTemporaryFileIsGoneRightAfterTheNextStart) {
    TempTree tree;
    Directories dirs(tree);
    const std::string source = dirs.target + "/big.bin";
    {
        // The inner block closes the stream, so all 256 MiB are written out before the command
        // starts. The size makes the copy last long enough for its temporary file to be seen.
        std::ofstream out(source, std::ios::binary);
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) out << chunk;
    }
    fixture::FuseMirror mirror(dirs.result, tree.Path("mirror"));
    // The big file is written before the command starts, so the first run needs a start time in
    // the past to copy it.
    const std::string since = "--since=@" + std::to_string(fixture::Now() - 100);
    auto temporaries = [&] {
        int count = 0;
        for (const std::string& name : fixture::ListNames(mirror.Path()))
            count += name.rfind(".quillmere-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".part";
        return count;
    };
    {
        CollectProcess collect({since, dirs.target, mirror.Path()});
        ASSERT_TRUE(fixture::WaitUntil([&] { return temporaries() > 0; }, [] {}, seconds(20)));
        // SIGKILL cannot be caught, so the command has no chance to remove the temporary file
        // itself.
        collect.Signal(SIGKILL);
        // The process must be gone before the count below, or it could still finish the copy.
        collect.WaitForExit();
    }
    ASSERT_EQ(temporaries(), 1);
    // Started without --since, so the old big file is not due again and no new copy brings a
    // temporary name of its own into the count.
    CollectProcess again({dirs.target, mirror.Path()});
    ASSERT_TRUE(again.WaitForLine("Watching '")) << again.Err();
    EXPECT_EQ(temporaries(), 0);
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitForExit(), 0);
}

TEST(Rules, ARunFromAKeptStateCollectsWhatWasWrittenWhileNoneRanAndNothingElseAgain) {
    TempTree tree;
    Directories dirs(tree);
    const std::string state = tree.Path("collect.state");
    fixture::WriteFile(dirs.target + "/first.txt", "before the first run");
    fixture::SetWriteTime(dirs.target + "/first.txt", fixture::Now() + 0, 0);
    {
        CollectProcess first(
            {"--state", state, "--since=@" + std::to_string(fixture::Now() - 10), dirs.target, dirs.result});
        ASSERT_TRUE(WaitForFile(first, dirs.result + "/first.txt", "before the first run")) << first.Err();
        // The kill must come after the pass has ended, since the second run is to go on from the
        // state this one kept.
        ASSERT_TRUE(first.WaitUntilIdle());
        first.Signal(SIGKILL);  // as a crash would end it
        first.WaitForExit();
    }
    ASSERT_TRUE(fixture::Exists(state));
    fixture::WriteFile(dirs.target + "/while-down.txt", "written while none ran");

    CollectProcess second({"--state", state, dirs.target, dirs.result});
    ASSERT_TRUE(WaitForFile(second, dirs.result + "/while-down.txt", "written while none ran")) << second.Err();
    ASSERT_TRUE(second.WaitUntilIdle());
    second.Signal(SIGTERM);
    EXPECT_EQ(second.WaitForExit(), 0);
    std::vector<std::string> passes;
    for (const std::string& line : fixture::Lines(second.Out()))
        if (fixture::IsPassLine(line)) passes.push_back(line);
    // One pass with one file shows that first.txt was not copied again; the 22 bytes are the
    // length of "written while none ran".
    ASSERT_EQ(passes.size(), 1u) << second.Out();
    EXPECT_NE(passes[0].find(" copied 1 file, 22 bytes"), std::string::npos) << passes[0];

    // Another watch's state, a state that cannot be read, and a --since that
    // differs from the kept one are refused.
    const std::string elsewhere = tree.Path("elsewhere");
    fixture::MakeDir(elsewhere);
    // These refusals need the valid state left by the second run, so the file is overwritten only
    // after the first two of them.
    CollectRun run = RunCollect({"--once", "--state", state, elsewhere, dirs.result});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is kept for another watch"), std::string::npos) << run.err;
    run = RunCollect({"--once", "--state", state, "--since=@1", dirs.target, dirs.result});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("not since"), std::string::npos) << run.err;
    fixture::WriteFile(state, "not a state\n");
    run = RunCollect({"--once", "--state", state, dirs.target, dirs.result});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is not taken as a state file"), std::string::npos) << run.err;
    // The refused file must keep its content: the command may not replace a file it does not
    // recognise as its own.
    EXPECT_EQ(fixture::ReadFile(state), "not a state\n");
}

}  // namespace
