#include <gtest/gtest.h>

#include "AfxTypes.h"
#include "CFile.h"
#include "TempTree.h"

namespace {

// A drive root has no directory entry of its own, so it never passes; a
// result directory there is never written to.
TEST(FileStatus, ADriveRootAndWildcardsNeverPass) {
    CFileStatus status;
    EXPECT_FALSE(CFile::GetStatus("C:\\", status));
    fixture::TempTree tree;
    fixture::MakeDir(tree.Path("out"));
    EXPECT_TRUE(CFile::GetStatus(tree.Path("out").c_str(), status));
    EXPECT_TRUE(status.m_attribute & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CFile::GetStatus(tree.Path("o*").c_str(), status));
}

}  // namespace
