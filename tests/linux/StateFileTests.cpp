// What a watch keeps across a restart: the file that holds it, read back as
// written whatever bytes its names hold, refused when it is cut short or
// foreign, and a watch that goes on from it collecting what was written
// meanwhile and copying nothing again that its records say is up to date.
#include <gtest/gtest.h>
#include <unistd.h>

#include "CollectorFixture.h"
#include "FileClock.h"
#include "LinuxWatch.h"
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

TEST(StateFile, ReadsBackWhatItWroteWhateverBytesTheNamesHold) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    const SavedWatch saved = Example();
    ASSERT_EQ(SaveWatchState(path, saved), 0);
    SavedWatch back;
    std::string problem;
    ASSERT_EQ(LoadWatchState(path, back, problem), 0) << problem;
    EXPECT_EQ(back.target, saved.target);
    EXPECT_EQ(back.result, saved.result);
    EXPECT_EQ(back.resultIdentity, saved.resultIdentity);
    EXPECT_EQ(back.since, saved.since);
    ASSERT_EQ(back.records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.records[i].first, saved.records[i].first);
        EXPECT_EQ(back.records[i].second.sourceRelative, saved.records[i].second.sourceRelative);
        EXPECT_EQ(back.records[i].second.source, saved.records[i].second.source);
        EXPECT_EQ(back.records[i].second.written, saved.records[i].second.written);
        EXPECT_EQ(back.records[i].second.trusted, saved.records[i].second.trusted);
    }
    // Replaced whole: nothing of the temporary file is left beside it.
    EXPECT_EQ(fixture::ListNames(tree.Root()), std::vector<std::string>{"state"});
    EXPECT_EQ(fixture::ModeOf(path), 0600u);
}

TEST(StateFile, RefusesAFileCutShortOrForeignAndSaysWhy) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    ASSERT_EQ(SaveWatchState(path, Example()), 0);
    const std::string whole = fixture::ReadFile(path);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"without its end", whole.substr(0, whole.rfind("end\n"))},
        {"foreign", "some other program's notes\n"},
        {"empty", ""},
        {"a record cut in two", whole.substr(0, whole.find("written-state")) + "end\n"},
        {"a bad escape", "quillmere watch state 1\ntarget /a\\q\nresult /r\nsince 1\nend\n"},
        {"no reference time", "quillmere watch state 1\ntarget /a\nresult /r\nend\n"},
    };
    for (const Case& c : cases) {
        fixture::WriteFile(path, c.text);
        SavedWatch back;
        std::string problem;
        EXPECT_EQ(LoadWatchState(path, back, problem), EINVAL) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
    SavedWatch back;
    std::string problem;
    EXPECT_EQ(LoadWatchState(tree.Path("missing"), back, problem), ENOENT);
}

// A run stops; files are written while none runs; a run from the kept state
// collects them at once and copies nothing else again.
TEST(StateFile, AWatchGoesOnWhereTheLastStopped) {
    CollectorTree t;
    t.Write("early.txt", "collected by the first run");
    t.Write("sub/also.txt", "also by the first");
    SavedWatch kept;
    {
        LinuxWatch first(t.since);
        ASSERT_TRUE(first.ProposeTargetDirectory(t.target));
        ASSERT_TRUE(first.ProposeResultDirectory(t.result));
        first.RestartWatch();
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

    LinuxWatch second(kept.since);
    ASSERT_TRUE(second.ProposeTargetDirectory(t.target));
    ASSERT_TRUE(second.ProposeResultDirectory(t.result));
    second.RestoreState(kept);
    second.RestartWatch();
    PassOutcome outcome;
    ASSERT_TRUE(second.Tick(nullptr, outcome));
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(outcome.upToDate, 2);
    EXPECT_EQ(t.Copy("while-down.txt"), "written while no run watched");
}

}  // namespace
