// A file that changes while it is open for reading. Windows refuses other
// writers while a copy has its source open; here anybody may write, so the
// copy must stay sound when they do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "CFile.h"
#include "TempTree.h"

namespace {

using fixture::TempTree;

TEST(CFileWhileOpen, ASourceCutShortAfterItsOpenIsReadToWhatItHolds) {
    TempTree tree;
    const std::string path = tree.Path("source");
    fixture::WriteFile(path, std::string(3000, 'x'));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    // The length may be the one the open saw; the read never goes past what
    // the file holds now.
    const uint32_t length = file.GetLength();
    EXPECT_TRUE(length == 3000 || length == 1000) << length;
    std::string buffer(length, '\0');
    EXPECT_EQ(file.Read(buffer.data(), length), 1000u);
    file.Close();

    // Opened again, the file tells its new length.
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 1000u);
}

}  // namespace
