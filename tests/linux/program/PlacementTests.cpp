// Copies land only in the result directory the user chose, and never in the
// watched tree: the choice rules by identity, and passes over a result or a
// target that changes under the watch (links, a link planted by another
// user, a target redirected after it was chosen).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "CollectorFixture.h"
#include "Mounts.h"
#include "Privileges.h"
#include "SingleThreadWatch.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;

// The watch, ticked by nobody.
class QuietWatch : public SingleThreadWatch {
public:
    QuietWatch() : SingleThreadWatch(fixture::NowNanoseconds() - 100 * fixture::kSecond) {}
};

TEST(ChoiceRules, ComparesDirectoriesByWhatTheyAreNotByTheirSpelling) {
    fixture::TempTree tree;
    for (const char* d : {"T", "T/out", "T2", "outside", "deep", "deep/T"}) fixture::MakeDir(tree.Path(d));
    symlink(tree.Path("T").c_str(), tree.Path("alias").c_str());
    fixture::BindMount bound(tree.Path("T"), tree.Path("bound"));
    ASSERT_TRUE(bound.IsMounted());

    struct Case {
        const char* target;
        const char* result;
        bool refused;
    };
    const Case cases[] = {
        {"T", "T", true},
        {"T", "T/out", true},
        {"T", "T/not-yet/made", true},  // judged by where it would be made
        {"T", "alias/out", true},       // through a link into the tree
        {"alias", "T/out", true},
        {"T", "T/../T/out", true},
        {"T", "bound", true},  // the tree itself, mounted elsewhere
        {"T", "T2", false},    // a sibling whose name begins with the target's
        {"T", "outside", false},
        {"T", "outside/not-yet", false},
        {"T", "deep/T", false},
        {"T/out", "T", false},  // the tree may lie inside the result directory
        {"T", "", false},       // the directory that holds the tree
    };
    for (const Case& c : cases) {
        const std::string target = tree.Path(c.target), result = *c.result ? tree.Path(c.result) : tree.Root();
        QuietWatch resultLast;
        ASSERT_TRUE(resultLast.ChooseTarget(target));
        EXPECT_EQ(resultLast.ChooseResult(result), !c.refused) << c.target << " " << c.result;
        QuietWatch targetLast;
        ASSERT_TRUE(targetLast.ChooseResult(result));
        EXPECT_EQ(targetLast.ChooseTarget(target), !c.refused) << c.target << " " << c.result;
        // A refusal changes nothing.
        EXPECT_EQ(resultLast.ResultPath(), c.refused ? std::string() : result);
        EXPECT_EQ(targetLast.TargetPath(), c.refused ? std::string() : target);
    }
}

TEST(Placement, AResultTurnedIntoALinkAfterItWasChosenGetsNothing) {
    CollectorTree t;
    t.Write("sub/keep.txt", "the tree's own");
    t.Write("new.txt", "new");
    QuietWatch watch;
    ASSERT_TRUE(watch.ChooseTarget(t.target.c_str()));
    ASSERT_TRUE(watch.ChooseResult(t.result.c_str()));

    struct Case {
        const char* what;
        std::string pointsAt;
    };
    const Case cases[] = {
        {"into the tree", t.target + "/sub"},
        {"elsewhere", t.tree.Path("elsewhere")},
    };
    fixture::MakeDir(t.tree.Path("elsewhere"));
    for (const Case& c : cases) {
        fixture::RemoveTree(t.result);
        ASSERT_EQ(symlink(c.pointsAt.c_str(), t.result.c_str()), 0);
        const PassOutcome outcome = watch.RunPass(watch.MakePassRequest(), nullptr);
        EXPECT_EQ(outcome.ending, PassOutcome::resultRefused) << c.what;
        EXPECT_EQ(outcome.refusal, PassOutcome::throughLink) << c.what;
        unlink(t.result.c_str());
    }
    EXPECT_EQ(fixture::Sorted(fixture::ListNames(t.target + "/sub")), Names{"keep.txt"});
    EXPECT_EQ(fixture::ListNames(t.tree.Path("elsewhere")), Names{});
}

TEST(Placement, ADanglingLinkChosenAsResultIsNotFollowedOnceItResolves) {
    CollectorTree t;
    t.Write("new.txt", "new");
    const std::string link = t.tree.Path("later");
    ASSERT_EQ(symlink(t.tree.Path("appears").c_str(), link.c_str()), 0);
    QuietWatch watch;
    ASSERT_TRUE(watch.ChooseTarget(t.target.c_str()));
    ASSERT_TRUE(watch.ChooseResult(link.c_str()));
    for (bool resolves : {false, true}) {
        if (resolves) fixture::MakeDir(t.tree.Path("appears"));
        const PassOutcome outcome = watch.RunPass(watch.MakePassRequest(), nullptr);
        EXPECT_EQ(outcome.ending, PassOutcome::resultRefused) << resolves;
        EXPECT_EQ(outcome.refusal, PassOutcome::throughLink) << resolves;
    }
    EXPECT_EQ(fixture::ListNames(t.tree.Path("appears")), Names{});
}

TEST(Placement, ALinkPlantedByAnotherUserInAWorldWritableParentLeadsNowhere) {
    fixture::TempTree tree;
    const std::string target = tree.Path("target"), drop = tree.Path("drop"), secret = tree.Path("secret");
    for (const std::string& d : {target, drop, secret}) fixture::MakeDir(d);
    chmod(drop.c_str(), 0777);  // anyone may rename and link in it
    chmod(secret.c_str(), 0700);
    fixture::WriteFile(secret + "/passwd.txt", "root's own");
    fixture::WriteFile(target + "/passwd.txt", "from the tree");
    const std::string result = drop + "/result";
    fixture::MakeDir(result);

    QuietWatch watch;  // run by root
    ASSERT_TRUE(watch.ChooseTarget(target));
    ASSERT_TRUE(watch.ChooseResult(result));
    // Another user moves the result away and puts a link in its place.
    ASSERT_EQ(fixture::RunUnprivileged([&] {
                  return rename(result.c_str(), (drop + "/moved").c_str()) == 0 &&
                                 symlink(secret.c_str(), result.c_str()) == 0
                             ? 0
                             : 1;
              }),
              0);
    const PassOutcome outcome = watch.RunPass(watch.MakePassRequest(), nullptr);
    EXPECT_EQ(outcome.ending, PassOutcome::resultRefused);
    EXPECT_EQ(fixture::ReadFile(secret + "/passwd.txt"), "root's own");
}

}  // namespace

namespace {

// A root collector of /home/alice/build: alice renames the directory and
// puts a link to a directory of root's in its place. The path was resolved
// when it was chosen, so the link that appears on it is refused, not
// followed, and nothing of root's reaches the result.
TEST(Placement, ATargetRedirectedByALinkAfterItWasChosenIsRefused) {
    fixture::TempTree tree;
    const std::string home = tree.Path("home"), target = home + "/build", result = tree.Path("result"),
                      secret = tree.Path("secret");
    for (const std::string& d : {home, target, result, secret}) fixture::MakeDir(d);
    chown(home.c_str(), fixture::kNobody, fixture::kNobody);
    chown(target.c_str(), fixture::kNobody, fixture::kNobody);
    chmod(secret.c_str(), 0700);
    fixture::WriteFile(target + "/own.txt", "alice's");
    QuietWatch watch;
    ASSERT_TRUE(watch.ChooseTarget(target));
    ASSERT_TRUE(watch.ChooseResult(result));
    watch.Rearm();
    PassOutcome outcome;
    ASSERT_TRUE(watch.Tick(nullptr, outcome));
    ASSERT_EQ(fixture::ReadFile(result + "/own.txt"), "alice's");

    ASSERT_EQ(fixture::RunUnprivileged([&] {
                  return rename(target.c_str(), (home + "/build.old").c_str()) == 0 &&
                                 symlink(secret.c_str(), target.c_str()) == 0
                             ? 0
                             : 1;
              }),
              0);
    fixture::WriteFile(secret + "/shadow.txt", "root's own");
    ASSERT_TRUE(fixture::WaitUntil([&] { return watch.IsPassDue(); }, {}));
    outcome = watch.RunPass(watch.MakePassRequest(), nullptr);
    watch.PassEnded(outcome);
    EXPECT_EQ(outcome.ending, PassOutcome::targetRefused);
    EXPECT_FALSE(fixture::Exists(result + "/shadow.txt"));
    // A real directory put back on the path is followed again.
    ASSERT_EQ(unlink(target.c_str()), 0);
    ASSERT_EQ(rename((home + "/build.old").c_str(), target.c_str()), 0);
    fixture::WriteFile(target + "/later.txt", "alice's again");
    ASSERT_TRUE(
        fixture::WaitUntil([&] { return watch.Tick(nullptr, outcome) && fixture::Exists(result + "/later.txt"); }, {}));
    EXPECT_EQ(fixture::ReadFile(result + "/later.txt"), "alice's again");
    EXPECT_FALSE(fixture::Exists(result + "/shadow.txt"));
}

}  // namespace
