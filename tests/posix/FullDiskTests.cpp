// A result directory on a tmpfs of 64 KiB that fills up in the middle of a
// pass: a real full disk, not a simulated one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "CException.h"
#include "SmallDisk.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

using fixture::TempTree;

TEST(FullDisk, EndsThePassWithoutARearmAndLeavesNoTruncatedCopy) {
    TempTree tree;
    std::string target = tree.Path("target");
    fixture::MakeDir(target);
    fixture::SmallDisk result(tree.Path("result"));

    TestEngine engine;
    engine.m_timeStart = CTime(CTime::GetCurrentTime().GetTime() - 100);
    ASSERT_TRUE(engine.ProposeResultDirectory(result.Path().c_str()));
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));

    std::string big(200 * 1024, 'b');
    fixture::WriteFile(fixture::Join(target, "big.bin"), big);
    fixture::WriteFile(fixture::Join(target, "small.txt"), "small");

    // The first signalled tick meets the full disk.
    const CFileException error = TickUntilFileError(engine);
    ASSERT_EQ(error.m_cause, CFileException::diskFull);
    EXPECT_EQ(error.m_strFileName, fixture::Join(result.Path(), "big.bin").c_str());
    EXPECT_NE(error.GetErrorMessage().Find(fixture::Join(result.Path(), "big.bin").c_str()), -1);
    EXPECT_FALSE(fixture::Exists(fixture::Join(result.Path(), "big.bin")));

    // Not re-armed: the very next tick runs a whole pass again, with no new
    // change, and meets the same error.
    EXPECT_THROW(engine.Tick(), CFileException);

    // Once there is room, the next tick's pass completes and re-arms.
    result.Grow();
    EXPECT_NO_THROW(engine.Tick());
    EXPECT_EQ(fixture::ReadFile(fixture::Join(result.Path(), "big.bin")), big);
    EXPECT_EQ(fixture::ReadFile(fixture::Join(result.Path(), "small.txt")), "small");
    fixture::RemoveFile(fixture::Join(result.Path(), "small.txt"));
    engine.Tick();  // quiet now: nothing is copied again
    EXPECT_FALSE(fixture::Exists(fixture::Join(result.Path(), "small.txt")));
}

}  // namespace
