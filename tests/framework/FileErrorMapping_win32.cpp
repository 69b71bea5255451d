/*
 * Checks how Win32 error codes become CFileException causes, first through a table given straight
 * to OsErrorToException, then through a real sharing conflict. In the second test the code comes
 * from a failed CFile::Open, which hands the cause back in the exception object passed to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "AfxTypes.h"
#include "CException.h"
#include "CFile.h"

namespace {

TEST(FileErrorMapping, PlatformCodesFallUnderTheirCauses) {
    const struct {
        DWORD error;
        int cause;
    } cases[] = {
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_WRITE_PROTECT, CFileException::accessDenied},
        {ERROR_NETNAME_DELETED, CFileException::accessDenied},
        {ERROR_NOT_READY, CFileException::hardIO},
        {ERROR_GEN_FAILURE, CFileException::hardIO},
        {ERROR_UNEXP_NET_ERR, CFileException::hardIO},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_ARITHMETIC_OVERFLOW, CFileException::badSeek},
        {ERROR_INVALID_FUNCTION, CFileException::generic},
    };
    for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.error), c.cause) << c.error;
}

// A file that another program holds open cannot be copied: both opens
// share nothing.
TEST(FileErrorMapping, AFileHeldOpenElsewhereCannotBeOpened) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    std::string path = std::string(directory) + "quillmere-held-open.txt";
    // This handle lets others read and write, so the refusal below comes from CFile's own open,
    // which does not put up with a writer already there.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    // The same open succeeds once the handle is gone, which shows that the handle alone was in the
    // way.
    CloseHandle(held);
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    // Closed before the delete, which an open handle without delete sharing would block.
    file.Close();
    DeleteFileA(path.c_str());
}

}  // namespace
