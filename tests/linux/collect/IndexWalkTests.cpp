// The walk that builds the collector's index of the tree: on several
// threads it leaves what it leaves on one, with no thread to be had it
// lists on its own, and a stop or the result directory met ends it on any
// thread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <thread>

#include "CollectorFixture.h"
#include "Exclusions.h"
#include "PathLookup.h"
#include "Privileges.h"
#include "TreeIndex.h"

namespace {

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
