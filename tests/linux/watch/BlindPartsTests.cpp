// The parts of a watched tree where inotify is blind, on real mounts: only
// the root or the mount points below it whose file system is written unseen
// (here FUSE, by bindfs) are listed, and the list follows the mount table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "SmallDisk.h"
#include "TempTree.h"
#include "TestMounts.h"
#include "TreeWatch.h"

namespace {

using fixture::Join;
using fixture::TempTree;

// Lays real mounts inside a temporary tree, arms a watch on a root there and compares the paths it
// reports as blind with those the layout implies. The fixture owns the mounts and releases them
// innermost first; the watch wrapper arms in its constructor and reduces each part to its path.
// Mounts the first listing is to show must be laid before the watch is armed. The mount table test
// changes mounts under a live watch instead, so it has to poll until the list agrees.
struct Watch {
    std::unique_ptr<TreeWatch> tree;
    // The error from Arm is dropped, so a test must check tree for null before BlindPaths, which
    // dereferences it unchecked.
    explicit Watch(const std::string& path) { TreeWatch::Arm(path, {}, tree); }
    std::vector<std::string> BlindPaths() const {
        std::vector<std::string> paths;
        for (const BlindPart& part : tree->BlindParts()) paths.push_back(part.path);
        return paths;
    }
};

// Polls until the blind paths are these, or the deadline passes.
bool PollUntilBlind(const Watch& watch, const std::vector<std::string>& paths) {
    // The whole list has to match, order included; an empty paths waits until no blind part is
    // left.
    return fixture::WaitUntil([&] { return watch.BlindPaths() == paths; }, [&] { watch.tree->Poll(); });
}

enum class Kind { plain, ext4, tmpfs, fuse };

class MountedTree : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so the mounts are released while the
    // directories of tree still exist.
    ~MountedTree() override {
        while (!held.empty()) held.pop_back();  // the inner ones first
    }
    // Makes where a directory of that kind.
    void Lay(Kind kind, const std::string& where) {
        switch (kind) {
        case Kind::plain:
            fixture::MakeDir(where);
            break;
        case Kind::ext4:
            held.push_back(std::make_shared<fixture::Ext4Disk>(where));
            break;
        case Kind::tmpfs:
            held.push_back(std::make_shared<fixture::SmallDisk>(where));
            break;
        case Kind::fuse: {
            // The count of mounts held so far keeps the names apart: a FUSE root gets source-0,
            // FUSE below an ext4 root gets source-1.
            const std::string source = tree.Path("source-" + std::to_string(held.size()));
            fixture::MakeDir(source);
            held.push_back(std::make_shared<fixture::FuseMirror>(source, where));
            break;
        }
        }
    }
    TempTree tree;
    // A shared_ptr<void> keeps the deleter of the type it was made with, so unlike mounts share
    // one list and each still runs its own destructor.
    std::vector<std::shared_ptr<void>> held;
};

struct Layout {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Kind root;
    Kind below;  // at root/mnt
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class BlindParts : public MountedTree, public ::testing::WithParamInterface<Layout> {};

TEST_P(BlindParts, AreTheRootOrTheMountPointsBelowItOnFuse) {
    const Layout& layout = GetParam();
    const std::string root = tree.Path("root");
    // The root goes first: mounted later, it would hide the mnt directory made below it.
    Lay(layout.root, root);
    Lay(layout.below, Join(root, "mnt"));
    fixture::MakeDir(Join(root, "mnt/sub"));
    Watch watch(root);
    ASSERT_NE(watch.tree, nullptr);
    std::vector<std::string> expected;
    if (layout.root == Kind::fuse) expected.push_back(root);
    if (layout.below == Kind::fuse) expected.push_back(Join(root, "mnt"));
    // With tmpfs below FUSE this expects the root alone, since mnt is a mount point but not a
    // blind one.
    EXPECT_EQ(watch.BlindPaths(), expected);
    for (const BlindPart& part : watch.tree->BlindParts()) EXPECT_EQ(part.type.rfind("fuse", 0), 0u) << part.type;
}

const Layout kLayouts[] = {
    {"Ext4", Kind::ext4, Kind::plain},           {"Tmpfs", Kind::tmpfs, Kind::plain},
    {"TmpfsBelowExt4", Kind::ext4, Kind::tmpfs}, {"FuseAtTheRoot", Kind::fuse, Kind::plain},
    {"FuseBelowExt4", Kind::ext4, Kind::fuse},   {"FuseBelowTmpfs", Kind::tmpfs, Kind::fuse},
    {"TmpfsBelowFuse", Kind::fuse, Kind::tmpfs},
};

INSTANTIATE_TEST_SUITE_P(, BlindParts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

TEST_F(MountedTree, BlindPartsFollowTheMountTable) {
    const std::string root = tree.Path("root");
    Lay(Kind::tmpfs, root);
    fixture::MakeDir(Join(root, "mnt"));
    Watch watch(root);
    ASSERT_NE(watch.tree, nullptr);
    EXPECT_TRUE(watch.BlindPaths().empty());
    fixture::MakeDir(tree.Path("source"));
    fixture::FuseMirror mirror(tree.Path("source"), Join(root, "mnt"));
    EXPECT_TRUE(PollUntilBlind(watch, {Join(root, "mnt")}));
    // Unmounted by hand, because the list must be seen to shrink while the watch is still armed.
    ASSERT_TRUE(mirror.Unmount());
    EXPECT_TRUE(PollUntilBlind(watch, {}));
}

// The programs poll what they are given, in the spelling of the scan.
TEST_F(MountedTree, BlindPartsAreSpelledBelowTheRootAsItWasGiven) {
    Lay(Kind::tmpfs, tree.Path("disk"));
    Lay(Kind::fuse, tree.Path("disk/mnt"));
    ASSERT_EQ(symlink(tree.Path("disk").c_str(), tree.Path("link").c_str()), 0);
    // Both spellings must give link/mnt: the link is not resolved to disk, and the trailing slash
    // is not doubled.
    for (const std::string& root : {tree.Path("link"), tree.Path("link/")}) {
        Watch watch(root);
        ASSERT_NE(watch.tree, nullptr);
        EXPECT_EQ(watch.BlindPaths(), std::vector<std::string>{tree.Path("link/mnt")}) << root;
    }
}

}  // namespace
