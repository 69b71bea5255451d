// A result directory inside the tree under another spelling (other case), on
// a disk that fills up: the listed file is its own destination, is cut and
// written back, and the write-back fails. The file must stay: it is the
// user's only copy. The small disk is a wine drive on a 64 KiB file system
// that the test command provides in QM_SMALL_DISK ("R:\", say).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AfxTypes.h"
#include "CException.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

TEST(OwnDestination, OutlivesAFullDisk) {
    const char* disk = std::getenv("QM_SMALL_DISK");
    if (disk == nullptr || *disk == '\0') GTEST_SKIP() << "QM_SMALL_DISK names no small disk";
    const std::string top = std::string(disk) + "own-destination-" + std::to_string(GetCurrentProcessId());
    const std::string target = top + "\\target";
    const std::string out = target + "\\out";
    for (const std::string& dir : {top, target, out}) fixture::MakeDir(dir);
    const std::string result = top + "\\TARGET\\OUT";  // the same directory, spelled otherwise

    // Sparse: 1 MiB long, nearly no space used until it is written back.
    const std::string mine = out + "\\mine";
    const std::string head = "the user's own words";
    fixture::WriteFile(mine, head);
    HANDLE h = CreateFileA(mine.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = 1 << 20;
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    CloseHandle(h);

    TestEngine engine;
    ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
    ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));  // the prefix rule does not see it
    int cause = CFileException::none;
    try {
        engine.CopyChangedFiles(target.c_str(), result.c_str(), CTime(0));
    } catch (const CFileException& e) {
        cause = e.m_cause;
    }
    EXPECT_EQ(cause, CFileException::diskFull);
    ASSERT_TRUE(fixture::Exists(mine));
    EXPECT_EQ(fixture::ReadFile(mine).substr(0, head.size()), head);
    engine.StopWatch();
    fixture::RemoveTree(top);
}

}  // namespace
