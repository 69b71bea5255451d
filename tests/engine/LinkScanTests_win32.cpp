// Real directory links under wine. Wine 8's CreateSymbolicLinkA answers TRUE
// and makes nothing, so the links are Unix symbolic links, made on the host
// by the ctest step link_trees (tests/support/MakeLinkTrees.cmake) in the
// build tree; QM_LINK_TREES names that directory through wine's Z: drive.
// The search shows such a link to a directory as a directory with
// FILE_ATTRIBUTE_REPARSE_POINT and a reparse tag (dwReserved0) of 0, where
// Windows reports IO_REPARSE_TAG_SYMLINK. A link to a file it shows as a
// plain file, and a dangling link not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempTree.h"
#include "TestEngine.h"

namespace {

constexpr int64_t kStart = 1700000000;

std::vector<std::string> SortedScan(const std::string& directory) {
    TestEngine engine;
    CStringList list;
    engine.FindChangedFiles(directory.c_str(), CTime(kStart), list);
    std::vector<std::string> paths;
    for (POSITION pos = list.GetHeadPosition(); pos;) paths.push_back(list.GetNext(pos).GetString());
    std::sort(paths.begin(), paths.end());
    return paths;
}

void WriteLater(const std::string& path) {
    fixture::WriteFile(path, "x");
    fixture::SetWriteTime(path, kStart + 5);
}

TEST(LinkScan, ADirectoryLinkIsPassedOver) {
    const char* trees = std::getenv("QM_LINK_TREES");
    if (trees == nullptr || *trees == '\0') GTEST_SKIP() << "QM_LINK_TREES names no trees (ctest's link_trees step)";
    const std::string top = trees;
    WriteLater(top + "\\outside\\secret");
    const struct {
        const char* tree;  // holds the link in sub\ (MakeLinkTrees.cmake)
        const char* link;
    } cases[] = {
        {"parent", "a relative link to the directory above it (..)"},
        {"root", "an absolute link to the tree's own root"},
        {"beside", "a link to a directory outside the tree"},
    };
    for (const auto& c : cases) {
        const std::string root = top + "\\" + c.tree;
        WriteLater(root + "\\a");
        WriteLater(root + "\\sub\\b");
        EXPECT_EQ(SortedScan(root), (std::vector<std::string>{root + "\\a", root + "\\sub\\b"})) << c.link;
    }
}

}  // namespace
