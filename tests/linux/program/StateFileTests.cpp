// What a watch keeps across a restart: the file that holds it, read back as
// written whatever bytes its names hold, also as earlier versions wrote it;
// refused, before a byte of it is read, when it is not a regular file of the
// user's own or lies in the tree or the result; read within bounds, and
// refused when it is cut short, damaged or foreign; and a watch that goes on
// from it collecting what was written meanwhile and copying nothing again
// that its records say is up to date.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "CollectorFixture.h"
#include "FileClock.h"
#include "Privileges.h"
#include "SingleThreadWatch.h"
#include "StateFile.h"

namespace {

using fixture::CollectorTree;

SavedWatch Example() {
    SavedWatch saved;
    saved.target = "/srv/tree with space\\and\nnewline";
    saved.result = "/srv/r\xe9sult";
    saved.resultIdentity = {2049, 123456789012ull};
    saved.since = -1500000000;  // before 1970
    Collector::CopyRecord record;
    record.sourceRelative = "a/b\tc/\x01name";
    record.source = {{2049, 42}, 1234, 1797381000123456789, 1797381000987654321, 0755, 1};
    record.written = {{2050, 7}, 1234, 1797381001000000000, 1797381001000000001, 0600, 1};
    record.trusted = true;
    saved.records.push_back({"\x01name", record});
    record.trusted = false;
    record.sourceRelative = "plain";
    saved.records.push_back({"plain", record});
    return saved;
}

void ExpectSame(const SavedWatch& back, const SavedWatch& saved) {
    EXPECT_EQ(back.target, saved.target);
    EXPECT_EQ(back.result, saved.result);
    EXPECT_EQ(back.resultIdentity, saved.resultIdentity);
    EXPECT_EQ(back.since, saved.since);
    ASSERT_EQ(back.records.size(), saved.records.size());
    for (size_t i = 0; i < saved.records.size(); ++i) {
        EXPECT_EQ(back.records[i].first, saved.records[i].first);
        EXPECT_EQ(back.records[i].second.sourceRelative, saved.records[i].second.sourceRelative);
        EXPECT_EQ(back.records[i].second.source, saved.records[i].second.source);
        EXPECT_EQ(back.records[i].second.written, saved.records[i].second.written);
        EXPECT_EQ(back.records[i].second.trusted, saved.records[i].second.trusted);
    }
}

// The bytes this process has read so far, by read(2) and its kin.
uint64_t BytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

TEST(StateFile, ReadsBackWhatItWroteWhateverBytesTheNamesHold) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    const SavedWatch saved = Example();
    ASSERT_EQ(SaveWatchState(path, saved), 0);
    SavedWatch back;
    std::string problem;
    ASSERT_EQ(LoadWatchState(path, back, problem), 0) << problem;
    ExpectSame(back, saved);
    // Replaced whole: nothing of the temporary file is left beside it.
    EXPECT_EQ(fixture::ListNames(tree.Root()), std::vector<std::string>{"state"});
    EXPECT_EQ(fixture::ModeOf(path), 0600u);
    // A second save replaces the first.
    SavedWatch other = saved;
    other.records.pop_back();
    ASSERT_EQ(SaveWatchState(path, other), 0);
    ASSERT_EQ(LoadWatchState(path, back, problem), 0) << problem;
    ExpectSame(back, other);
}

// As the version before the journal wrote it, byte for byte.
TEST(StateFile, ReadsAStateThatTheEarlierVersionWrote) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    fixture::WriteFile(path,
                       "quillmere watch state 1\n"
                       "target /srv/tree with space\\\\and\\x0anewline\n"
                       "result /srv/r\xe9sult\n"
                       "result-identity 2049 123456789012\n"
                       "since -1500000000\n"
                       "record \\x01name\n"
                       "source a/b\\x09c/\\x01name\n"
                       "source-state 2049 42 1234 1797381000123456789 1797381000987654321 755\n"
                       "written-state 2050 7 1234 1797381001000000000 1797381001000000001 600\n"
                       "trusted 1\n"
                       "record plain\n"
                       "source plain\n"
                       "source-state 2049 42 1234 1797381000123456789 1797381000987654321 755\n"
                       "written-state 2050 7 1234 1797381001000000000 1797381001000000001 600\n"
                       "trusted 0\n"
                       "end\n");
    chmod(path.c_str(), 0600);
    SavedWatch back;
    std::string problem;
    ASSERT_EQ(LoadWatchState(path, back, problem), 0) << problem;
    ExpectSame(back, Example());
}

TEST(StateFile, RefusesAFileCutShortDamagedOrForeignAndSaysWhy) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    ASSERT_EQ(SaveWatchState(path, Example()), 0);
    const std::string journal = fixture::ReadFile(path);
    const std::string version1 =
        "quillmere watch state 1\ntarget /t\nresult /r\nresult-identity 1 2\nsince 5\n"
        "record a\nsource a\nsource-state 1 2 3 4 5 644\nwritten-state 1 3 3 4 5 644\ntrusted 1\nend\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"foreign", "some other program's notes\n"},
        {"of a later version", "quillmere watch state 3\n"},
        {"a header and nothing else", "quillmere watch state 2\n"},
        {"its whole state cut short", journal.substr(0, journal.size() / 2)},
        {"its whole state's checksum wrong", journal.substr(0, journal.size() - 2) + "x\n"},
        {"version 1 cut short", version1.substr(0, version1.size() / 2)},
        {"version 1 without its end", version1.substr(0, version1.rfind("end\n"))},
        {"version 1 with a record cut in two", version1.substr(0, version1.find("written-state")) + "end\n"},
        {"version 1 with a bad escape", "quillmere watch state 1\ntarget /a\\q\nresult /r\nsince 1\nend\n"},
        {"version 1 without a reference time", "quillmere watch state 1\ntarget /a\nresult /r\nend\n"},
        {"version 1 with a foreign line", "quillmere watch state 1\ntarget /a\nresult /r\nsince 1\nmore\nend\n"},
        {"version 1 with a signed size",
         "quillmere watch state 1\ntarget /a\nresult /r\nsince 1\nrecord a\nsource "
         "a\nsource-state 1 2 -3 4 5 644\nwritten-state 1 3 3 4 5 644\ntrusted 1\nend\n"},
    };
    for (const Case& c : cases) {
        fixture::WriteFile(path, c.text);
        chmod(path.c_str(), 0600);
        SavedWatch back;
        std::string problem;
        EXPECT_EQ(LoadWatchState(path, back, problem), EINVAL) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
    SavedWatch back;
    std::string problem;
    EXPECT_EQ(LoadWatchState(tree.Path("missing"), back, problem), ENOENT);
}

// What stands at the name is looked at before it is read: only a regular
// file of the user's own, that no one else may write, is taken.
TEST(StateFile, TakesOnlyARegularFileOfTheUsersOwnAndNeverThroughALink) {
    fixture::TempTree tree;
    const std::string kept = tree.Path("kept");
    ASSERT_EQ(SaveWatchState(kept, Example()), 0);
    const std::string before = fixture::ReadFile(kept);
    const std::string path = tree.Path("state");
    struct Case {
        const char* what;
        std::function<void()> make;
        OwnFileRefusal refusal;
    };
    const Case cases[] = {
        {"a link to a state file", [&] { symlink(kept.c_str(), path.c_str()); }, OwnFileRefusal::link},
        {"a dangling link", [&] { symlink(tree.Path("nowhere").c_str(), path.c_str()); }, OwnFileRefusal::link},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, OwnFileRefusal::notRegularFile},
        {"a directory", [&] { fixture::MakeDir(path); }, OwnFileRefusal::notRegularFile},
        {"another user's",
         [&] {
             ASSERT_EQ(SaveWatchState(path, Example()), 0);
             ASSERT_EQ(chown(path.c_str(), fixture::kNobody, fixture::kNobody), 0);
         },
         OwnFileRefusal::otherOwner},
        {"writable by its group",
         [&] {
             ASSERT_EQ(SaveWatchState(path, Example()), 0);
             chmod(path.c_str(), 0620);
         },
         OwnFileRefusal::writableByOthers},
        {"writable by all",
         [&] {
             ASSERT_EQ(SaveWatchState(path, Example()), 0);
             chmod(path.c_str(), 0606);
         },
         OwnFileRefusal::writableByOthers},
        {"readable by all",
         [&] {
             ASSERT_EQ(SaveWatchState(path, Example()), 0);
             chmod(path.c_str(), 0644);
         },
         OwnFileRefusal::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // In a child with an alarm: a read that waits (a FIFO) fails the
        // case instead of hanging the suite.
        const int status = fixture::RunInChild([&] {
            alarm(10);
            SavedWatch back;
            const StateRead read = ReadWatchState(path, "", "", nullptr, back);
            if (c.refusal == OwnFileRefusal::none) return read.outcome == StateRead::taken ? 0 : 1;
            return read.outcome == StateRead::refused && read.found.refusal == c.refusal ? 0 : 2;
        });
        EXPECT_EQ(status, 0);
        // And a save there neither follows nor replaces what it refused.
        struct stat st;
        if (c.refusal != OwnFileRefusal::none) {
            EXPECT_NE(SaveWatchState(path, SavedWatch()), 0);
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(S_ISLNK(st.st_mode), c.refusal == OwnFileRefusal::link);
        }
        EXPECT_EQ(fixture::ReadFile(kept), before);
        unlink(path.c_str());
        rmdir(path.c_str());
    }
    // A device, owned by root and written by all: no regular file.
    SavedWatch back;
    const StateRead zero = ReadWatchState("/dev/zero", "", "", nullptr, back);
    EXPECT_EQ(zero.outcome, StateRead::refused);
    EXPECT_EQ(zero.found.refusal, OwnFileRefusal::notRegularFile);
}

// Its first line is checked before anything else is read, and no line is
// read past a bound: a large file of something else costs nothing.
TEST(StateFile, ReadsNoMoreOfAForeignOrDamagedFileThanItsFirstLines) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    constexpr off_t kLarge = 300LL << 20;
    const std::vector<std::string> heads = {"", "quillmere watch state 1\n", "quillmere watch state 2\n",
                                            "quillmere watch state 2\nentry 999999999999 00000000\n"};
    for (const std::string& head : heads) {
        SCOPED_TRACE("zeros after '" + head + "'");
        fixture::WriteFile(path, head);
        chmod(path.c_str(), 0600);
        ASSERT_EQ(truncate(path.c_str(), kLarge), 0);  // zeros to 300 MB
        const uint64_t readBefore = BytesReadByThisProcess();
        SavedWatch back;
        const StateRead read = ReadWatchState(path, "", "", nullptr, back);
        EXPECT_EQ(read.outcome, StateRead::invalid);
        EXPECT_FALSE(read.problem.empty());
        EXPECT_LT(BytesReadByThisProcess() - readBefore, 1u << 20);
        unlink(path.c_str());
    }
}

// A stop signal during the start ends the read, whatever is left of it.
TEST(StateFile, AReadEndsAtAStopRequest) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    ASSERT_EQ(SaveWatchState(path, Example()), 0);
    std::atomic<bool> stop{true};
    SavedWatch back;
    EXPECT_EQ(ReadWatchState(path, "", "", &stop, back).outcome, StateRead::stopped);
    stop = false;
    EXPECT_EQ(ReadWatchState(path, "", "", &stop, back).outcome, StateRead::taken);
}

// Inside the tree it would collect itself at every change; inside the
// result it sits among the copies. Told by identity, as a result in the tree
// is, also through a link or before the file exists.
TEST(StateFile, IsRefusedInsideTheTreeOrTheResultByIdentity) {
    CollectorTree t;
    fixture::MakeDir(t.target + "/deep");
    fixture::MakeDir(t.tree.Path("target-and-more"));
    symlink((t.target + "/deep").c_str(), t.tree.Path("into-tree").c_str());
    symlink(t.result.c_str(), t.tree.Path("into-result").c_str());
    struct Case {
        std::string path;
        StateRead::Outcome outcome;
    };
    const Case cases[] = {
        {t.target + "/state", StateRead::insideTarget},
        {t.target + "/deep/state", StateRead::insideTarget},
        {t.tree.Path("into-tree/state"), StateRead::insideTarget},
        {t.result + "/state", StateRead::insideResult},
        {t.tree.Path("into-result/state"), StateRead::insideResult},
        {t.tree.Path("target-and-more/state"), StateRead::none},  // a sibling whose name begins with the target's
        {t.tree.Path("state"), StateRead::none},                  // beside both
    };
    for (const Case& c : cases) {
        SavedWatch back;
        const StateRead read = ReadWatchState(c.path, t.target, t.result, nullptr, back);
        EXPECT_EQ(read.outcome, c.outcome) << c.path;
    }
    // A result that does not exist yet holds nothing.
    SavedWatch back;
    EXPECT_EQ(ReadWatchState(t.tree.Path("state"), t.target, t.tree.Path("later"), nullptr, back).outcome,
              StateRead::none);
}

// A run stops; files are written while none runs; a run from the kept state
// collects them at once and copies nothing else again.
TEST(StateFile, AWatchGoesOnWhereTheLastStopped) {
    CollectorTree t;
    t.Write("early.txt", "collected by the first run");
    t.Write("sub/also.txt", "also by the first");
    SavedWatch kept;
    {
        SingleThreadWatch first(t.since);
        ASSERT_TRUE(first.ChooseTarget(t.target));
        ASSERT_TRUE(first.ChooseResult(t.result));
        first.Rearm();
        // The clock past the writes, so that the copies are trusted.
        const int64_t now = FileTimeNow();
        fixture::WaitUntil([&] { return FileTimeNow() > now; }, [] {}, std::chrono::seconds(2));
        PassOutcome outcome;
        ASSERT_TRUE(first.Tick(nullptr, outcome));
        ASSERT_EQ(outcome.copied, 2);
        EXPECT_TRUE(first.HasStateToKeep());
        kept = first.StateToKeep();
        first.StateKept();
        EXPECT_FALSE(first.HasStateToKeep());
    }
    t.Write("while-down.txt", "written while no run watched");

    SingleThreadWatch second(kept.since);
    ASSERT_TRUE(second.ChooseTarget(t.target));
    ASSERT_TRUE(second.ChooseResult(t.result));
    second.RestoreState(kept);
    second.Rearm();
    PassOutcome outcome;
    ASSERT_TRUE(second.Tick(nullptr, outcome));
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(outcome.upToDate, 2);
    EXPECT_EQ(t.Copy("while-down.txt"), "written while no run watched");
}

}  // namespace
