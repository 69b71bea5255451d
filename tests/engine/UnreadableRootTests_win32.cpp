// A target whose own attributes cannot be read, though its files can be
// listed and opened. On Windows a share's root (\\server\share) is one:
// GetFileAttributesA answers ERROR_BAD_NETPATH there. Wine answers for a
// share root (its dosdevices\unc entries are plain directories), so these
// tests use the other real case, on Windows and wine alike: a directory whose
// name ends in a space. The path rules drop trailing spaces from a path's
// last component only, so the attribute query asks for the name without the
// space (ERROR_FILE_NOT_FOUND), while a search in it and paths through it keep
// the space. Such a directory is made through "\\?\", which takes a name as
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AfxTypes.h"
#include "CFile.h"
#include "CTreeRoot.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

void MakeDirAsWritten(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(("\\\\?\\" + path).c_str(), nullptr)); }

TEST(UnreadableRoot, ItsFilesAreCollected) {
    fixture::TempTree tree;
    const std::string target = tree.Path("share ");
    MakeDirAsWritten(target);
    fixture::MakeDir(target + "\\sub");
    fixture::MakeDir(tree.Path("out"));
    fixture::WriteFile(target + "\\top.txt", "top");
    fixture::WriteFile(target + "\\sub\\deep.txt", "deep");
    ASSERT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);

    TestEngine engine;
    engine.CopyChangedFiles(target.c_str(), tree.Path("out").c_str(), CTime(0));
    std::vector<std::string> copied = fixture::ListNames(tree.Path("out"));
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"deep.txt", "top.txt"}));
    EXPECT_EQ(fixture::ReadFile(tree.Path("out\\deep.txt")), "deep");
}

// The root is spelled as the scan spells the paths it lists. Beside it lies
// the directory its attribute query names: outside the tree.
TEST(UnreadableRoot, OnlyPathsBelowItsOwnSpellingOpen) {
    fixture::TempTree tree;
    const std::string root = tree.Path("share ");
    MakeDirAsWritten(root);
    fixture::MakeDir(tree.Path("share"));
    fixture::WriteFile(root + "\\f", "inside");
    fixture::WriteFile(tree.Path("share\\f"), "outside");
    fixture::WriteFile(tree.Path("plain"), "a file");

    CTreeRoot treeRoot;
    ASSERT_TRUE(treeRoot.Open(root.c_str()));
    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {root + "\\f", true},
        {tree.Path("share\\f"), false},
        {tree.Path("plain"), false},
    };
    for (const auto& c : cases) {
        CFile file;
        EXPECT_EQ(file.OpenBelow(treeRoot, c.path.c_str()), c.opens) << c.path;
    }
    EXPECT_FALSE(treeRoot.Open(tree.Path("plain").c_str())) << "a file is no root";
}

}  // namespace
