// What the passes count, as the programs show it: the progress is told the
// files a pass will copy and their bytes (not the files that lose to a
// newer one of their name, nor those whose copy is known to hold them); a
// pass's files not collected are those it left out that no pass before had;
// the run's totals add up the passes'.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WatchedCollectorTree.h"

namespace {

// What a pass told its progress.
struct CountingProgress : PassProgress {
    int toCopy = -1;
    uint64_t toCopyBytes = 0;
    int copied = 0;
    uint64_t copiedBytes = 0;
    void OnListed(int count, uint64_t bytes) override {
        toCopy = count;
        toCopyBytes = bytes;
    }
    void OnFileCopied(const std::string&, const std::string&, uint64_t bytes) override {
        ++copied;
        copiedBytes += bytes;
    }
};

TEST(PassCounts, TheProgressCountsWhatWillBeCopiedAndEachPassItsOwnFilesNotCollected) {
    fixture::WatchedCollectorTree<> w;
    const int64_t base = w.since + 10 * fixture::kSecond;
    fixture::SetWriteTimeNs(w.Write("a/n.txt", "aaa"), base);
    fixture::SetWriteTimeNs(w.Write("b/n.txt", "bbbbb"), base + 2 * fixture::kSecond);
    fixture::SetWriteTimeNs(w.Write("c/n.txt", "c"), base + fixture::kSecond);
    w.Write("one.txt", "1111");
    w.Arm();

    struct Step {
        const char* what;
        std::function<void()> change;
        int toCopy;
        uint64_t toCopyBytes;
        int notKept;       // the pass's own
        int notCollected;  // the run's
    };
    const Step steps[] = {
        {"the first pass: the newest of n.txt and one.txt", [] {}, 2, 5 + 4, 2, 2},
        {"a new name", [&] { w.Write("new.txt", "666666"); }, 1, 6, 0, 2},
        {"a newer n.txt: it alone, and the one it replaces left out",
         [&] { fixture::SetWriteTimeNs(w.Write("d/n.txt", "7777777"), base + 3 * fixture::kSecond); }, 1, 7, 1, 3},
        {"an older n.txt written again: its copy holds the newest still",
         [&] { fixture::SetWriteTimeNs(w.Write("a/n.txt", "AAA"), base); }, 0, 0, 0, 3},
        {"a copy deleted", [&] { fixture::RemoveFile(w.InResult("one.txt")); }, 1, 4, 0, 3},
        {"nothing changed", [] {}, 0, 0, 0, 3},
    };
    for (const Step& step : steps) {
        step.change();
        fixture::LetTheFileClockMove();
        w.watch.IsPassDue();
        CountingProgress progress;
        const PassOutcome outcome = w.watch.RunPass(w.watch.MakePassRequest(), &progress);
        w.watch.PassEnded(outcome);
        EXPECT_EQ(outcome.ending, PassOutcome::completed) << step.what;
        EXPECT_EQ(progress.toCopy, step.toCopy) << step.what;
        EXPECT_EQ(progress.toCopyBytes, step.toCopyBytes) << step.what;
        EXPECT_EQ(progress.copied, step.toCopy) << step.what;
        EXPECT_EQ(progress.copiedBytes, step.toCopyBytes) << step.what;
        EXPECT_EQ(outcome.copied, step.toCopy) << step.what;
        EXPECT_EQ(outcome.notKept, step.notKept) << step.what;
        EXPECT_EQ(w.watch.Totals().notCollected, step.notCollected) << step.what;
    }
    EXPECT_EQ(w.Copy("n.txt"), "7777777");
    EXPECT_EQ(w.watch.Totals().notKept, 3);  // now: a, b and c
}

}  // namespace
