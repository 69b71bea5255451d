// The arm of the watch as a script sees it: the line that says the watch is
// armed comes once every directory is watched, so a script that waits for it
// may write at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "DirectoryArguments.h"
#include "TempTree.h"

namespace {

using fixture::CollectProcess;
using fixture::TempTree;
using std::chrono::milliseconds;
using std::chrono::seconds;

// groups × each directories below root, as root/gG/dD.
void MakeDirectories(const std::string& root, int groups, int each) {
    for (int g = 0; g < groups; ++g) {
        const std::string group = root + "/g" + std::to_string(g);
        fixture::MakeDir(group);
        for (int d = 0; d < each; ++d) fixture::MakeDir(group + "/d" + std::to_string(d));
    }
}

TEST(Arm, AScriptThatWaitsForTheWatchingLineMayWriteAtOnceAnywhereInTheTree) {
    TempTree tree;
    std::string root, error;
    ASSERT_TRUE(ResolvePath(tree.Root(), root, error)) << error;
    const std::string target = root + "/src", result = root + "/out";
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    constexpr int kGroups = 50, kEach = 100;
    MakeDirectories(target, kGroups, kEach);

    CollectProcess collect({target, result});
    ASSERT_TRUE(collect.WaitForLine("Watching '" + target + "'", seconds(30))) << collect.Err();
    // Into the first and the last directories of each group, whichever the
    // arm walked last: each is watched already. Stamped an hour ahead, since
    // a file written within the start's own second is not collected.
    std::vector<std::string> names;
    for (int g = 0; g < kGroups; ++g) {
        for (int d : {0, kEach - 1}) {
            const std::string name = "g" + std::to_string(g) + "d" + std::to_string(d) + ".txt";
            fixture::WriteFileAt(target + "/g" + std::to_string(g) + "/d" + std::to_string(d) + "/" + name, name,
                                 fixture::Now() + 3600);
            names.push_back(name);
        }
    }
    EXPECT_TRUE(fixture::WaitUntil(
        [&] {
            for (const std::string& name : names)
                if (!fixture::Exists(result + "/" + name)) return false;
            return true;
        },
        [&] { collect.ReadOutput(milliseconds(20)); }))
        << fixture::SortedNames(result).size() << " of " << names.size() << " collected";
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
}

}  // namespace
