/*
 * Runs a table of errno values through CFileException::OsErrorToException and compares the causes
 * that come back. Several codes may share one cause: ENOSPC and EDQUOT both give diskFull.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "CException.h"

namespace {

TEST(FileErrorMapping, PlatformCodesFallUnderTheirCauses) {
    const struct {
        long error;
        int cause;
    } cases[] = {
        {ENOSPC, CFileException::diskFull},      {EDQUOT, CFileException::diskFull},
        {EACCES, CFileException::accessDenied},  {EROFS, CFileException::accessDenied},
        {EPERM, CFileException::accessDenied},   {EIO, CFileException::hardIO},
        {ENXIO, CFileException::hardIO},         {ENOENT, CFileException::fileNotFound},
        {ENAMETOOLONG, CFileException::badPath}, {EMFILE, CFileException::tooManyOpenFiles},
        {EOVERFLOW, CFileException::badSeek},    {EXDEV, CFileException::generic},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so the errno value is printed to tell the
    // rows apart.
    for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.error), c.cause) << c.error;
}

}  // namespace
