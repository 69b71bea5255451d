// Copies land only in the result directory the pass was given, and never in
// the watched tree: a bind mount of the tree, a target swapped for a link
// during the scan, a directory swapped for one between the walk and the
// copies.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "CollectorFixture.h"
#include "Mounts.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;

TEST(Placement, ABindMountOfTheTreeOrOfADirectoryInItGetsNothing) {
    CollectorTree t;
    t.Write("sub/keep.txt", "the tree's own");
    t.Write("new.txt", "new");
    for (const std::string& from : {t.target, t.target + "/sub"}) {
        fixture::BindMount bound(from, t.tree.Path("bound"));
        ASSERT_TRUE(bound.IsMounted());
        // Mounted after the choice, so only the pass can see it.
        const PassOutcome outcome =
            t.collector.Run(WholeTreePass(t.target, fixture::Resolved(t.tree.Path("bound")), t.since));
        EXPECT_EQ(outcome.ending, PassOutcome::resultRefused) << from;
        EXPECT_EQ(outcome.refusal, PassOutcome::inTree) << from;
        EXPECT_EQ(outcome.copied, 0) << from;
    }
    EXPECT_EQ(fixture::Sorted(fixture::ListNames(t.target)), (Names{"new.txt", "sub"}));
    EXPECT_EQ(fixture::ListNames(t.target + "/sub"), Names{"keep.txt"});
}

// Swaps the target for a link to another directory the first time the
// scan asks whether to stop, which it does between directories.
class SwapTarget : public PassProgress {
public:
    SwapTarget(std::string target, std::string elsewhere)
        : m_target(std::move(target)), m_elsewhere(std::move(elsewhere)) {}
    bool IsStopRequested() override {
        if (!m_swapped) {
            m_swapped = true;
            rename(m_target.c_str(), (m_target + ".old").c_str());
            symlink(m_elsewhere.c_str(), m_target.c_str());
        }
        return false;
    }

private:
    std::string m_target, m_elsewhere;
    bool m_swapped = false;
};

TEST(Placement, ATargetSwappedForALinkDuringTheScanIsStillTheTreeThatWasHeld) {
    CollectorTree t;
    for (int d = 0; d < 5; ++d) t.Write("d" + std::to_string(d) + "/tree" + std::to_string(d) + ".txt", "tree");
    const std::string elsewhere = t.tree.Path("etc");
    fixture::MakeDir(elsewhere);
    fixture::MakeDir(elsewhere + "/d0");
    fixture::WriteFile(elsewhere + "/passwd", "not the tree's");
    fixture::WriteFile(elsewhere + "/d0/shadow", "not the tree's");

    SwapTarget swap(t.target, elsewhere);
    const PassOutcome outcome = t.Pass(&swap);
    EXPECT_EQ(outcome.ending, PassOutcome::completed);
    EXPECT_EQ(t.Names(), (Names{"tree0.txt", "tree1.txt", "tree2.txt", "tree3.txt", "tree4.txt"}));
}

}  // namespace

namespace {

// The collector with a step of its own between bringing the index up to
// date and copying: there a directory of the tree is swapped for a link to
// one outside it.
class SwapBeforeTheCopies : public Collector {
public:
    std::function<void()> swap;

protected:
    WalkEnding UpdateIndex(TreeIndex& index, const HeldDirectory& root, const ChangeSet* changes,
                           const WalkRules& rules, std::set<std::string>& touched) override {
        const WalkEnding ending = Collector::UpdateIndex(index, root, changes, rules, touched);
        swap();
        return ending;
    }
};

TEST(Placement, ADirectorySwappedForALinkBetweenTheWalkAndTheCopiesLeadsNowhere) {
    CollectorTree t;
    t.Write("sub/report.txt", "the tree's");
    t.Write("top.txt", "the tree's too");
    const std::string outside = t.tree.Path("outside");
    fixture::MakeDir(outside);
    fixture::WriteFile(outside + "/report.txt", "not the tree's");
    SwapBeforeTheCopies collector;
    collector.swap = [&] {
        ASSERT_EQ(rename((t.target + "/sub").c_str(), (t.target + "/sub.old").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), (t.target + "/sub").c_str()), 0);
    };
    const PassOutcome outcome = collector.Run(t.Request());
    EXPECT_EQ(outcome.ending, PassOutcome::completed);
    // The file below the link is passed over, as one that cannot be opened.
    EXPECT_EQ(t.Names(), Names{"top.txt"});
}

}  // namespace
