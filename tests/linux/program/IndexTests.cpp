// The collector's index of the tree between passes, driven by the watch's
// change sets: what a pass after a change looks at, what the events of one
// name of a file with several say of the others, and a name shared by many
// files held as a fresh walk holds it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "PathLookup.h"
#include "TreeIndex.h"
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

namespace {

// What an index holds of each name: the paths of its candidates, with their
// sizes.
std::map<std::string, std::set<std::string>> HeldBy(const TreeIndex& index) {
    std::map<std::string, std::set<std::string>> held;
    for (const auto& [name, candidates] : index.Named())
        for (const Candidate& c : candidates)
            held[name].insert(RelativeOf(c, name) + " " + std::to_string(c.state.size));
    return held;
}

std::map<std::string, std::set<std::string>> WalkedAfresh(const fixture::CollectorTree& t) {
    HeldDirectory root;
    EXPECT_EQ(root.Open(t.target, kLookupNoLinks), 0);
    const Exclusions none;
    TreeIndex index;
    EXPECT_EQ(index.Rebuild(root, WalkRules{t.since, &none, FileIdentity(), {}}), WalkEnding::complete);
    // Moved whole, its candidates still lead to their directories.
    TreeIndex moved = std::move(index);
    return HeldBy(moved);
}

// A name that files in many directories share is held as they come and go,
// from many candidates down to one and up again, as a fresh walk holds it.
TEST(Index, ANameSharedByManyFilesIsHeldAsTheirDirectoriesComeAndGo) {
    IndexedTree t;
    for (int d = 0; d < 50; ++d) t.Write("d" + std::to_string(d) + "/shared.txt", std::string(d + 1, 's'));
    t.Write("d0/own.txt", "own");
    t.Arm();
    const TreeIndex& index = t.watch.GetCollector().Index();
    ASSERT_EQ(index.CandidatesOf("shared.txt")->size(), 50u);
    EXPECT_EQ(HeldBy(index), WalkedAfresh(t));

    for (int d = 1; d < 50; ++d) fixture::RemoveTree(t.target + "/d" + std::to_string(d));
    EXPECT_EQ(t.PassNow().ending, PassOutcome::completed);
    ASSERT_EQ(index.CandidatesOf("shared.txt")->size(), 1u);
    EXPECT_EQ(HeldBy(index), WalkedAfresh(t));
    EXPECT_EQ(t.Copy("shared.txt"), "s");

    for (int d = 100; d < 130; ++d) t.Write("d" + std::to_string(d) + "/shared.txt", std::string(d, 'S'));
    EXPECT_EQ(t.PassNow().ending, PassOutcome::completed);
    ASSERT_EQ(index.CandidatesOf("shared.txt")->size(), 31u);
    EXPECT_EQ(HeldBy(index), WalkedAfresh(t));
    fixture::RemoveTree(t.target + "/d0");
    EXPECT_EQ(t.PassNow().ending, PassOutcome::completed);
    EXPECT_EQ(index.CandidatesOf("own.txt"), nullptr);
    EXPECT_EQ(HeldBy(index), WalkedAfresh(t));
}

}  // namespace
