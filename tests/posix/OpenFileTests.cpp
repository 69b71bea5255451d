// What Windows never puts in a directory tree but a POSIX one may hold: a
// file that changes while a copy has it open (Windows refuses other writers
// then), and entries that are not regular files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "CFile.h"
#include "TempTree.h"
#include "TestEngine.h"
#include "WatchedTree.h"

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

// A FIFO read as a source would wait for a writer, and one opened as a
// destination would wait for a reader or swallow the copy; neither is a
// file to copy, so the pass skips both and goes on.
TEST(CopyPass, AFifoIsNeitherCopiedNorWrittenInto) {
    WatchedTree<> t;
    ASSERT_EQ(mkfifo(t.InTarget("pipe.dat").c_str(), 0666), 0);
    fixture::WriteFile(t.InTarget("clash.txt"), "clash");
    fixture::WriteFile(t.InTarget("after.txt"), "after");
    const std::string clash = t.InResult("clash.txt");
    ASSERT_EQ(mkfifo(clash.c_str(), 0666), 0);
    // A reader on the destination FIFO, so that a wrongful open for writing
    // succeeds at once and shows as bytes here instead of hanging the test.
    const int reader = open(clash.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    t.engine.CopyChangedFiles(t.target.c_str(), t.result.c_str(), t.engine.m_timeStart);

    EXPECT_EQ(fixture::ReadFile(t.InResult("after.txt")), "after");
    EXPECT_FALSE(fixture::Exists(t.InResult("pipe.dat")));
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0) << "the copy went into the FIFO";
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(clash.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A target given relative to the current directory: the scan lists absolute
// paths, and the copy's opens below the target must still find them.
TEST(RelativeTarget, IsCollectedLikeAnAbsoluteOne) {
    TempTree tree;
    fixture::MakeDir(tree.Path("target"));
    fixture::MakeDir(tree.Path("result"));
    fixture::WriteFile(tree.Path("target/file"), "content");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(tree.Root().c_str()), 0);
    TestEngine engine;
    engine.CopyChangedFiles("target", "result", CTime(0));
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_EQ(fixture::ReadFile(tree.Path("result/file")), "content");
}

}  // namespace
