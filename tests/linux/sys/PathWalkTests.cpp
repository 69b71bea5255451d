// The path lookup that tells the tree watch which directories of its root's
// path to watch: it must end where the kernel's own lookup ends, on real trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PathLookup.h"
#include "TempTree.h"

namespace {

using fixture::TempTree;

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

class PathWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* dir : {"a", "a/b", "a/b/c", "x", "x/y"}) fixture::MakeDir(tree.Path(dir));
        fixture::WriteFile(tree.Path("a/file"), "f");
        ASSERT_EQ(symlink("b/c", tree.Path("a/rel").c_str()), 0);
        ASSERT_EQ(symlink(tree.Path("x/y").c_str(), tree.Path("a/b/abs").c_str()), 0);
        ASSERT_EQ(symlink("../../x", tree.Path("a/b/up").c_str()), 0);
        ASSERT_EQ(symlink("rel", tree.Path("a/chain").c_str()), 0);
        ASSERT_EQ(symlink("loop2", tree.Path("loop1").c_str()), 0);
        ASSERT_EQ(symlink("loop1", tree.Path("loop2").c_str()), 0);
    }
    TempTree tree;
    PathWalk Walk(const std::string& relative) {
        return WalkPath(tree.Path(relative), 0, [](const std::string&, const std::string&) {});
    }
};

TEST_F(PathWalkTest, EndsWhereTheKernelsLookupEnds) {
    for (const char* relative :
         {"a", "a/b/c", "a/rel", "a/chain", "a/b/abs", "a/b/up/y", "a/rel/../../b/./c//", "a/b/abs/..", "a/chain/.."}) {
        const PathWalk walk = Walk(relative);
        EXPECT_EQ(walk.error, 0) << relative;
        EXPECT_EQ(walk.directory, RealPath(tree.Path(relative))) << relative;
    }
}

TEST_F(PathWalkTest, StopsAtTheFirstNameThatLeadsNowhere) {
    const struct {
        const char* relative;
        int error;
        const char* endsIn;  // the last directory reached
    } cases[] = {
        {"a/missing/more", ENOENT, "a"},
        {"a/rel/missing", ENOENT, "a/b/c"},
        {"a/file/more", ENOTDIR, "a"},
        {"loop1", ELOOP, ""},
    };
    for (const auto& c : cases) {
        const PathWalk walk = Walk(c.relative);
        EXPECT_EQ(walk.error, c.error) << c.relative;
        EXPECT_EQ(walk.directory, RealPath(tree.Path(c.endsIn))) << c.relative;
    }
}

// Each name is announced with the directory it is looked up in, before the
// lookup, the link's own directory and those its target leads through too.
TEST_F(PathWalkTest, AnnouncesEveryLookup) {
    const std::string root = RealPath(tree.Root());
    std::vector<std::pair<std::string, std::string>> lookups;
    WalkPath(tree.Path("a/b/up/y"), 0, [&](const std::string& directory, const std::string& name) {
        if (directory.compare(0, root.size(), root) == 0) lookups.emplace_back(directory.substr(root.size()), name);
    });
    // ".." is not looked up: the walk spells the parent itself.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", "a"}, {"/a", "b"}, {"/a/b", "up"}, {"", "x"}, {"/x", "y"}};
    EXPECT_EQ(lookups, expected);
}

TEST_F(PathWalkTest, ARelativePathStartsAtTheCurrentDirectory) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(tree.Path("a").c_str()), 0);
    const PathWalk walk = WalkPath("rel", 0, [](const std::string&, const std::string&) {});
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(walk.error, 0);
    EXPECT_EQ(walk.directory, RealPath(tree.Path("a/b/c")));
}

}  // namespace
