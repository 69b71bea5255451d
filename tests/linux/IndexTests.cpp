// The collector's index of the tree between passes, driven by the watch's
// change sets: what a pass after a change looks at, and what the events of
// one name of a file with several say of the others.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <thread>

#include "FileClock.h"
#include "PathLookup.h"
#include "Privileges.h"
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

// A tree of many shapes: wide and deep directories, candidates and files
// written before the reference, a file with names in three directories,
// names and directories left out.
struct BushyTree : fixture::CollectorTree {
    Exclusions leftOut;
    BushyTree() {
        leftOut.Add("*.skip");
        leftOut.Add("skipped/");
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 5; ++b)
                for (int c = 0; c < 3; ++c) {
                    const std::string dir =
                        "a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c);
                    Write(dir + "/shared.txt", dir);
                    Write(dir + "/own" + std::to_string(a * 100 + b * 10 + c), dir);
                    fixture::SetWriteTimeNs(Write(dir + "/old.txt", "old"), since - fixture::kSecond);
                    if (c == 1) Write(dir + "/left.skip", "left out");
                }
        Write("a1/skipped/x/hidden.txt", "left out");
        std::string deep = "deep";
        for (int level = 0; level < 40; ++level) deep += "/l" + std::to_string(level);
        Write(deep + "/bottom.txt", "bottom");
        const std::string linked = Write("a2/b2/c2/linked.bin", "linked");
        EXPECT_EQ(link(linked.c_str(), (target + "/a3/b0/c0/linked.bin").c_str()), 0);
        EXPECT_EQ(link(linked.c_str(), (target + "/a5/b4/c1/other.bin").c_str()), 0);
    }
    WalkRules Rules(int listers) const {
        WalkRules rules{since, &leftOut, FileIdentity(), {}};
        rules.listers = listers;
        return rules;
    }
};

// What an index holds, as a walk on one thread or on several may leave it.
struct IndexContent {
    std::map<std::string, std::set<std::string>> candidates;  // by name: relative path, size and time
    std::set<std::string> touched;
    size_t directories = 0;
    uint64_t listed = 0;
    bool operator==(const IndexContent& o) const {
        return candidates == o.candidates && touched == o.touched && directories == o.directories && listed == o.listed;
    }
};

IndexContent Walked(const BushyTree& t, int listers, WalkEnding& ending) {
    HeldDirectory root;
    EXPECT_EQ(root.Open(t.target, kLookupNoLinks), 0);
    TreeIndex index;
    IndexContent content;
    ending = index.Rebuild(root, t.Rules(listers), content.touched);
    for (const std::string& name : index.Names())
        for (const Candidate& c : *index.CandidatesOf(name))
            content.candidates[name].insert(RelativeOf(c, name) + " " + std::to_string(c.state.size) + " " +
                                            std::to_string(c.state.modified));
    content.directories = index.Directories();
    content.listed = index.DirectoriesListed();
    return content;
}

// A large subtree's directories are listed on several threads; what the
// walk leaves is what one thread leaves, every time.
TEST(Index, AWalkOnSeveralThreadsLeavesWhatAWalkOnOneLeaves) {
    BushyTree t;
    WalkEnding ending;
    const IndexContent one = Walked(t, 1, ending);
    ASSERT_EQ(ending, WalkEnding::complete);
    EXPECT_EQ(one.directories, 1u + 6 + 6 * 5 + 6 * 5 * 3 + 41);
    EXPECT_EQ(one.candidates.at("shared.txt").size(), 90u);
    EXPECT_EQ(one.candidates.count("old.txt"), 0u);
    EXPECT_EQ(one.candidates.count("left.skip"), 0u);
    EXPECT_EQ(one.candidates.count("hidden.txt"), 0u);
    EXPECT_EQ(one.candidates.at("linked.bin").size(), 2u);
    EXPECT_EQ(one.candidates.at("bottom.txt").size(), 1u);
    for (int listers : {2, 4, 8})
        for (int round = 0; round < 10; ++round) {
            EXPECT_TRUE(Walked(t, listers, ending) == one) << listers << " listers, round " << round;
            EXPECT_EQ(ending, WalkEnding::complete);
        }
}

// Where no thread can be started (the user's processes at their limit),
// the walk lists on its own thread and leaves the same index.
TEST(Index, AWalkWithNoThreadToBeHadListsOnItsOwn) {
    const int status = fixture::RunUnprivileged([] {
        BushyTree t;
        WalkEnding ending;
        const IndexContent one = Walked(t, 1, ending);
        if (ending != WalkEnding::complete || one.directories < 100) return 2;
        const struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 3;
        std::thread never([] {});  // it is refused
        never.join();
        return 4;
    });
    EXPECT_EQ(status, 127) << "a thread was started against the limit";
    const int walked = fixture::RunUnprivileged([] {
        BushyTree t;
        WalkEnding ending;
        const IndexContent one = Walked(t, 1, ending);
        const struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 3;
        const IndexContent four = Walked(t, 4, ending);
        return ending == WalkEnding::complete && four == one ? 0 : 4;
    });
    EXPECT_EQ(walked, 0);
}

// A stop asked for while several threads list ends the walk, wherever it
// comes; so does the result directory met on any thread.
TEST(Index, AStopOrTheResultMetEndsAWalkOnSeveralThreads) {
    BushyTree t;
    HeldDirectory root;
    ASSERT_EQ(root.Open(t.target, kLookupNoLinks), 0);
    for (int questions : {1, 3, 10, 60, 150}) {
        WalkRules rules = t.Rules(4);
        int asked = 0;
        rules.isStopRequested = [&] { return ++asked > questions; };
        TreeIndex index;
        std::set<std::string> touched;
        EXPECT_EQ(index.Rebuild(root, rules, touched), WalkEnding::stopped) << "after " << questions;
        EXPECT_EQ(asked, questions + 1) << "no question after the stop was heard";
    }
    for (const char* result : {"a4/b3/c2", "deep/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9", "a0"}) {
        struct stat st;
        ASSERT_EQ(stat((t.target + "/" + result).c_str(), &st), 0);
        WalkRules rules = t.Rules(4);
        rules.result = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        TreeIndex index;
        std::set<std::string> touched;
        EXPECT_EQ(index.Rebuild(root, rules, touched), WalkEnding::resultMet) << result;
    }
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
