/*
 * Takes CFile through writing, reading back, truncating, failed opens, status queries and removal,
 * on real files in a temporary tree. Open reports failure by its result, and an object can be
 * opened again after Close. Where it matters, the fixture's own helpers prepare or read the file,
 * so CFile is not checked only against itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "CException.h"
#include "CFile.h"
#include "TempTree.h"

namespace {

using fixture::TempTree;

TEST(CFile, ReadsWhatWasWrittenAndNamesTheFile) {
    TempTree tree;
    std::string path = tree.Path("data.bin");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("hello", 5);
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 5u);
    // Zeroed and larger than the content, so the 5 bytes read are followed by a terminator for the
    // string comparison. Read is asked for 16 bytes and returns the 5 there are.
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(file.GetFileName(), "data.bin");
    file.Close();
}

TEST(CFile, CreateCutsAnExistingFileToZero) {
    TempTree tree;
    std::string path = tree.Path("f");
    fixture::WriteFile(path, "long old content");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    file.Close();
    // Had the old content not been cut, the file would now hold "newg old content".
    EXPECT_EQ(fixture::ReadFile(path), "new");
}

// Besides returning false, a failed open must leave the object closed. The directory row needs
// care on POSIX, where open() itself accepts a directory for reading. A missing parent directory
// is not created.
TEST(CFile, OpenFailsWithoutRaising) {
    TempTree tree;
    fixture::MakeDir(tree.Path("dir"));
    fixture::WriteFile(tree.Path("ro"), "kept");
    fixture::SetReadOnly(tree.Path("ro"), true);
    struct {
        std::string path;
        unsigned int flags;
    } const cases[] = {
        {tree.Path("missing"), CFile::modeRead},
        {tree.Path("dir"), CFile::modeRead},
        {tree.Path("dir"), CFile::modeCreate | CFile::modeWrite},
        {tree.Path("ro"), CFile::modeCreate | CFile::modeWrite},
        {tree.Path("no-such-dir/f"), CFile::modeCreate | CFile::modeWrite},
    };
    for (const auto& c : cases) {
        CFile file;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags)) << c.path;
        EXPECT_FALSE(file.IsOpen());
    }
    // The refused create must not have truncated the file on its way to failing.
    EXPECT_EQ(fixture::ReadFile(tree.Path("ro")), "kept");
    // Windows does not delete a file marked read-only, so the mark is taken off before the tree
    // goes.
    fixture::SetReadOnly(tree.Path("ro"), false);
}

TEST(CFile, GetStatusFindsEntriesOnly) {
    TempTree tree;
    fixture::WriteFile(tree.Path("file"), "x");
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(tree.Root().c_str(), status));
    EXPECT_TRUE(CFile::GetStatus(tree.Path("file").c_str(), status));  // a file passes as well
    EXPECT_FALSE(CFile::GetStatus(tree.Path("missing").c_str(), status));
    EXPECT_FALSE(CFile::GetStatus("", status));
}

TEST(CFile, RemoveDeletesAFile) {
    TempTree tree;
    fixture::WriteFile(tree.Path("f"), "x");
    EXPECT_TRUE(CFile::Remove(tree.Path("f").c_str()));
    EXPECT_FALSE(fixture::Exists(tree.Path("f")));
    // Removing a file that is already gone returns false.
    EXPECT_FALSE(CFile::Remove(tree.Path("f").c_str()));
}

}  // namespace
