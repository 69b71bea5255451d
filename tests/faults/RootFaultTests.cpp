// The ground under the watch moves: the target is replaced by another
// directory under the same path, a file system is mounted in the tree, or
// the directories above the target change. Where a real directory now
// stands on the target's path, writes in it must be collected. A link on
// the path is followed as the user typed it, or, where the program holds
// the target it was given, the path was resolved when it was chosen: a
// link on the path as typed, pointed elsewhere later, leads nowhere new,
// and a link that turns up on the path as resolved is refused and said,
// never followed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FaultFixture.h"

namespace {

using faults::Ending;
using faults::Faults;

class Tmpfs {
public:
    explicit Tmpfs(const std::string& where) : m_path(where) { Mount(); }
    ~Tmpfs() { umount2(m_path.c_str(), MNT_DETACH); }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool Mount() { return mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0; }
    bool Unmount() { return umount2(m_path.c_str(), 0) == 0; }

private:
    std::string m_path;
};

// The path with every link resolved.
std::string Resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string resolved = real ? real : path;
    std::free(real);
    return resolved;
}

class RootFaults : public Faults {
protected:
    // Lets the passes the move itself makes due run, so that only the write
    // after it can set off the pass that collects it.
    void TickAFewTimes() { ASSERT_TRUE(TickUntilQuiet()); }
};

TEST_F(RootFaults, ATargetMovedAwayAndMadeAgain) {
    Arm();
    Write("before");
    ASSERT_TRUE(TickUntilAllCollected());
    ASSERT_EQ(rename(target.c_str(), (target + ".old").c_str()), 0);
    fixture::MakeDir(target);
    TickAFewTimes();
    Write("after");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// The target was chosen through a link, which is then pointed elsewhere:
// the watch follows it, or, where the program holds the target it was
// given, goes on with the directory the link named then.
TEST_F(RootFaults, ATargetLinkPointedElsewhere) {
    const std::string first = tree.Path("first"), second = tree.Path("second");
    fixture::MakeDir(first);
    fixture::MakeDir(second);
    ASSERT_EQ(rmdir(target.c_str()), 0);
    ASSERT_EQ(symlink(first.c_str(), target.c_str()), 0);
    Arm();
    const bool held = rules.holdsTheChosenTarget;
    if (held) {
        EXPECT_EQ(watch->ResolvedTarget(), Resolved(first));
    }
    const std::string swap = target + ".new";
    ASSERT_EQ(symlink(second.c_str(), swap.c_str()), 0);
    ASSERT_EQ(rename(swap.c_str(), target.c_str()), 0);
    TickAFewTimes();
    fixture::WriteFile(second + "/in-second", "in-second");
    fixture::WriteFile(first + "/in-first", "in-first");
    const std::string watched = held ? "in-first" : "in-second", left = held ? "in-second" : "in-first";
    wanted[watched] = watched;
    EXPECT_TRUE(TickUntilAllCollected());
    ASSERT_TRUE(TickUntilQuiet());
    EXPECT_FALSE(fixture::Exists(InResult(left)));
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

TEST_F(RootFaults, AFileSystemAtTheTargetUnmountedAndMountedAgain) {
    Tmpfs disk(target);
    Arm();
    ASSERT_TRUE(disk.Unmount());
    TickAFewTimes();  // watching what the mount had covered
    ASSERT_TRUE(disk.Mount());
    TickAFewTimes();
    Write("on-the-new-mount");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// Mounting raises no event in the directory mounted on.
TEST_F(RootFaults, AFileSystemMountedBelowTheTargetAfterTheArm) {
    fixture::MakeDir(InTarget("mnt"));
    Arm();
    Tmpfs disk(InTarget("mnt"));
    TickAFewTimes();
    Write("mnt/on-the-mount");
    EXPECT_TRUE(TickUntilAllCollected());
    fixture::MakeDir(InTarget("mnt/deeper"));
    Write("mnt/deeper/below-it");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// Unmounted and mounted again before any poll: the mount table lists the
// same point, but the new file system's directories have no watch yet.
TEST_F(RootFaults, AFileSystemBelowTheTargetMountedAgainBetweenTwoPolls) {
    fixture::MakeDir(InTarget("mnt"));
    Tmpfs disk(InTarget("mnt"));
    Arm();
    ASSERT_TRUE(TickUntilQuiet());
    ASSERT_TRUE(disk.Unmount());
    ASSERT_TRUE(disk.Mount());
    TickAFewTimes();
    Write("mnt/on-the-new-mount");
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// The directories above the target change, or a link among them is pointed
// elsewhere, so that the target's path names another directory, and
// nothing is written in the one watched until then. Each step is one of
// these:
struct Step {
    enum Kind { makeDirs, move, pointLink, removeLink, mountTmpfs, tick } kind;
    const char* path = "";  // relative to the fixture's tree
    const char* to = "";    // move: the new name; pointLink: what the link names
};

// What now stands on the target's path.
enum class NewDirectory {
    real,            // a real directory, on the path as resolved
    throughLink,     // a link on the path as typed leads to another directory
    throughNewLink,  // a link turned up on the path as resolved
};

struct PathChange {
    const char* name;
    const char* target;  // relative to the fixture's tree
    std::vector<Step> layout;
    std::vector<Step> change;
    NewDirectory now = NewDirectory::real;
    // For throughNewLink: where the tree chosen stands while the link is
    // there ("" where it is gone), and the steps that put a real directory
    // on the path again.
    const char* meanwhile = "";
    std::vector<Step> back = {};
};

void PrintTo(const PathChange& c, std::ostream* os) { *os << c.name; }

class AboveTheTargetFaults : public RootFaults, public ::testing::WithParamInterface<PathChange> {
protected:
    void Run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            const std::string path = tree.Path(step.path);
            switch (step.kind) {
            case Step::makeDirs:
                for (size_t slash = path.find('/', tree.Root().size() + 1);; slash = path.find('/', slash + 1)) {
                    fixture::MakeDir(path.substr(0, slash));
                    if (slash == std::string::npos) break;
                }
                break;
            case Step::move:
                ASSERT_EQ(rename(path.c_str(), tree.Path(step.to).c_str()), 0) << step.path;
                break;
            case Step::pointLink: {
                // Made beside and renamed over, as `ln -sfT` does.
                const std::string made = path + ".made";
                ASSERT_EQ(symlink(step.to, made.c_str()), 0) << step.path;
                ASSERT_EQ(rename(made.c_str(), path.c_str()), 0) << step.path;
                break;
            }
            case Step::removeLink:
                ASSERT_EQ(unlink(path.c_str()), 0) << step.path;
                break;
            case Step::mountTmpfs:
                mounts.push_back(std::make_unique<Tmpfs>(path));
                break;
            case Step::tick:
                TickAFewTimes();
                break;
            }
        }
    }
    // Writes name below directory, and counts it as collectable.
    void WriteIn(const std::string& directory, const std::string& name) {
        fixture::WriteFile(directory + "/" + name, name);
        wanted[name] = name;
    }
    std::vector<std::unique_ptr<Tmpfs>> mounts;
};

TEST_P(AboveTheTargetFaults, PathAbove) {
    const PathChange& c = GetParam();
    Run(c.layout);
    target = tree.Path(c.target);
    Arm();
    const std::string chosen = watch->ResolvedTarget();
    TickAFewTimes();
    Run(c.change);
    TickAFewTimes();
    // Where the writes the watch must collect now land.
    std::string watched = target;
    if (rules.holdsTheChosenTarget && c.now == NewDirectory::throughLink) {
        watched = chosen;
        // What the path names now is not the tree.
        fixture::WriteFile(target + "/elsewhere.txt", "elsewhere.txt");
    } else if (rules.holdsTheChosenTarget && c.now == NewDirectory::throughNewLink) {
        // Said at once, with no change in the tree.
        EXPECT_TRUE(watch->Ended(Ending::targetRefused));
        fixture::WriteFile(target + "/elsewhere.txt", "elsewhere.txt");
        // Written in the tree while no pass may reach it: collected once
        // one may.
        if (*c.meanwhile) WriteIn(tree.Path(c.meanwhile), "meanwhile.txt");
        ASSERT_TRUE(TickUntilQuiet());
        EXPECT_FALSE(fixture::Exists(InResult("elsewhere.txt")));
        EXPECT_FALSE(fixture::Exists(InResult("meanwhile.txt")));
        Run(c.back);
    }
    WriteIn(watched, "new.txt");
    EXPECT_TRUE(TickUntilAllCollected());
    // And the tree is watched from then on, below its top too.
    fixture::MakeDir(watched + "/sub");
    TickAFewTimes();
    WriteIn(watched + "/sub", "deeper.txt");
    EXPECT_TRUE(TickUntilAllCollected());
    ASSERT_TRUE(TickUntilQuiet());
    EXPECT_FALSE(fixture::Exists(InResult("elsewhere.txt")));
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

const PathChange kPathChanges[] = {
    {"ParentMovedAwayAndMadeAgain",
     "p/tree",
     {{Step::makeDirs, "p/tree"}},
     {{Step::move, "p", "p.old"}, {Step::makeDirs, "p/tree"}}},
    {"GrandparentMovedAwayAndMadeAgain",
     "g/p/tree",
     {{Step::makeDirs, "g/p/tree"}},
     {{Step::move, "g", "g.old"}, {Step::makeDirs, "g/p/tree"}}},
    {"ParentMadeAgainOneLevelAtATime",
     "g/p/tree",
     {{Step::makeDirs, "g/p/tree"}},
     {{Step::move, "g", "g.old"},
      {Step::tick},
      {Step::makeDirs, "g"},
      {Step::tick},
      {Step::makeDirs, "g/p"},
      {Step::tick},
      {Step::makeDirs, "g/p/tree"}}},
    {"ParentRemovedAndAnotherMovedIn",
     "p/tree",
     {{Step::makeDirs, "p/tree"}, {Step::makeDirs, "other/tree"}},
     {{Step::move, "p", "p.old"}, {Step::tick}, {Step::move, "other", "p"}}},
    {"ALinkHigherUpPointedElsewhere",
     "link/tree",
     {{Step::makeDirs, "first/tree"}, {Step::makeDirs, "second/tree"}, {Step::pointLink, "link", "first"}},
     {{Step::pointLink, "link", "second"}},
     NewDirectory::throughLink},
    {"ARelativeLinkHigherUpPointedElsewhere",
     "a/link/tree",
     {{Step::makeDirs, "a/first/tree"}, {Step::makeDirs, "b/tree"}, {Step::pointLink, "a/link", "first"}},
     {{Step::pointLink, "a/link", "../b"}},
     NewDirectory::throughLink},
    // The link is not on the path as resolved: what it leads through is.
    {"ADirectoryALinkLeadsThroughMoved",
     "link/tree",
     {{Step::makeDirs, "real/inner/tree"}, {Step::pointLink, "link", "real/inner"}},
     {{Step::move, "real", "real.old"}, {Step::makeDirs, "real/inner/tree"}}},
    // The path leads through the tree itself: what it names now lies in
    // the tree chosen, and is collected for that.
    {"ALinkIntoItsOwnTreePointedElsewhere",
     "t/a/up",
     {{Step::makeDirs, "t/a"}, {Step::makeDirs, "t/b"}, {Step::pointLink, "t/a/up", ".."}},
     {{Step::pointLink, "t/a/up", "../b"}}},
    {"AFileSystemMountedOverTheParent",
     "p/tree",
     {{Step::makeDirs, "p/tree"}},
     {{Step::mountTmpfs, "p"}, {Step::makeDirs, "p/tree"}}},
    {"AParentReplacedByALink",
     "p/tree",
     {{Step::makeDirs, "p/tree"}, {Step::makeDirs, "elsewhere/tree"}},
     {{Step::move, "p", "p.old"}, {Step::pointLink, "p", "elsewhere"}},
     NewDirectory::throughNewLink,
     "p.old/tree",
     {{Step::removeLink, "p"}, {Step::move, "p.old", "p"}}},
    {"ATargetReplacedByALink",
     "p/tree",
     {{Step::makeDirs, "p/tree"}, {Step::makeDirs, "elsewhere"}},
     {{Step::move, "p/tree", "p/tree.old"}, {Step::pointLink, "p/tree", "../elsewhere"}},
     NewDirectory::throughNewLink,
     "",
     {{Step::removeLink, "p/tree"}, {Step::makeDirs, "p/tree"}}},
};

INSTANTIATE_TEST_SUITE_P(, AboveTheTargetFaults, ::testing::ValuesIn(kPathChanges),
                         [](const ::testing::TestParamInfo<PathChange>& info) { return info.param.name; });

}  // namespace
