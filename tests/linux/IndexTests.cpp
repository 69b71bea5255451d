// The collector's index of the tree between passes, driven by the watch's
// change sets: what a pass after a change looks at, and what the events of
// one name of a file with several say of the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include "FileClock.h"
#include "WatchedCollectorTree.h"

namespace {

// Armed, and its first pass made.
struct IndexedTree : fixture::WatchedCollectorTree<> {
    void Arm() {
        WatchedCollectorTree::Arm();
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(PassNow().ending, PassOutcome::completed);
    }
    uint64_t Listed() const { return watch.GetCollector().Index().DirectoriesListed(); }
};

// Counted in directories listed, not in time: a file written in a large
// tree costs no listing, a directory made in it the listing of its parent
// and of itself.
TEST(Index, APassAfterOneChangeListsOnlyWhatChanged) {
    IndexedTree t;
    for (int d = 0; d < 100; ++d)
        for (int f = 0; f < 20; ++f) t.Write("d" + std::to_string(d) + "/sub/f" + std::to_string(f), "old");
    t.Arm();
    EXPECT_EQ(t.Listed(), 1u + 100 + 100);

    uint64_t before = t.Listed();
    t.Write("d42/sub/new.txt", "new");
    PassOutcome outcome = t.PassNow();
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(outcome.listed, 1);
    EXPECT_EQ(t.Listed() - before, 0u);
    EXPECT_EQ(t.Copy("new.txt"), "new");

    before = t.Listed();
    t.Write("d7/made/deep.txt", "deep");
    outcome = t.PassNow();
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(t.Listed() - before, 2u);  // d7 for its new subdirectory, and the subdirectory
    EXPECT_EQ(t.Copy("deep.txt"), "deep");

    before = t.Listed();
    EXPECT_EQ(t.PassNow().copied, 0);  // nothing changed
    EXPECT_EQ(t.Listed() - before, 0u);
}

TEST(Index, AWriteThroughOneNameOfAFileIsOneThroughItsOthers) {
    IndexedTree t;
    t.Write("d1/report", "one");
    t.Write("d0/e/x", "x");
    t.Arm();
    ASSERT_EQ(link((t.target + "/d1/report").c_str(), (t.target + "/d0/e/c.bin").c_str()), 0);
    t.PassNow();
    EXPECT_EQ(t.Copy("c.bin"), "one");
    fixture::WriteFile(t.target + "/d0/e/c.bin", "rewritten through c.bin");
    t.PassNow();
    EXPECT_EQ(t.Copy("report"), "rewritten through c.bin");
    fixture::WriteFile(t.target + "/d1/report", "rewritten through report");
    t.PassNow();
    EXPECT_EQ(t.Copy("c.bin"), "rewritten through report");
}

// A file written before the reference and given a second name since: the
// first name is no candidate, and no event of the second names it, yet a
// write through the second makes it one.
TEST(Index, ANameOfAFileTheIndexDidNotKnowIsFoundByAWalk) {
    IndexedTree t;
    const std::string old = t.Write("old/name.txt", "old");
    fixture::SetWriteTimeNs(old, t.since - fixture::kSecond);
    t.Arm();
    EXPECT_TRUE(t.Names().empty());
    fixture::MakeDir(t.target + "/new");
    ASSERT_EQ(link(old.c_str(), (t.target + "/new/other.txt").c_str()), 0);
    t.PassNow();
    fixture::WriteFile(t.target + "/new/other.txt", "written through the new name");
    t.PassNow();
    EXPECT_EQ(t.Copy("name.txt"), "written through the new name");
    EXPECT_EQ(t.Copy("other.txt"), "written through the new name");
}

}  // namespace
