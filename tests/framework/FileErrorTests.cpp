/*
 * Checks the message texts of CFileException and CMemoryException: the file name put into them, a
 * distinct text for each cause, and the exact bytes. The expected bytes depend on the platform, so
 * the last test has one branch for Windows and one for other builds.
 */
#include <gtest/gtest.h>

#include <string>

#include "CException.h"

namespace {

// Only the Windows branch below calls this, hence maybe_unused. The cast to unsigned char matters:
// a byte such as 0x96 may be negative as a plain char and would index before the table; as
// unsigned it gives digits[9] and digits[6], "96".
[[maybe_unused]] std::string Hex(const CString& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(s.GetAt(i));
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(CFileException, TextNamesThePathOrTheUntitledFile) {
    CFileException withPath(CFileException::diskFull, 0, "X:\\out\\a.txt");
    CString text = withPath.GetErrorMessage();
    // The path has 12 characters, and the 13th is the space that follows it in the text.
    EXPECT_EQ(text.Left(13), "X:\\out\\a.txt ");
    EXPECT_EQ(text.Find("%1"), -1);

    CFileException withoutPath(CFileException::hardIO);
    CString untitled = withoutPath.GetErrorMessage();
    CString name = "無題のﾌｧｲﾙ";
    // GetLength counts bytes, so the prefix is cut correctly in either encoding.
    EXPECT_EQ(untitled.Left(name.GetLength()), name);
}

TEST(CFileException, EveryCauseHasItsOwnText) {
    // Compares each pair once, and relies on none and endOfFile being the lowest and highest
    // causes.
    for (int a = CFileException::none; a <= CFileException::endOfFile; ++a)
        for (int b = a + 1; b <= CFileException::endOfFile; ++b)
            EXPECT_NE(CFileException(a).GetErrorMessage(), CFileException(b).GetErrorMessage()) << a << " " << b;
    // An unknown cause reads as the generic one.
    EXPECT_EQ(CFileException(99).GetErrorMessage(), CFileException(CFileException::generic).GetErrorMessage());
}

// The texts are the program's own bytes: code page 932 in the Windows
// builds (half-width katakana as single bytes), UTF-8 natively.
TEST(CFileException, TextsAreInTheProgramsCodePage) {
    CString untitled = CFileException(CFileException::accessDenied).GetErrorMessage();
#ifdef _WIN32
    EXPECT_EQ(Hex(untitled),
              "96 B3 91 E8 82 CC CC A7 B2 D9 20 82 D6 82 CC B1 B8 BE BD 82 CD 8B 91 94 DB 82 B3 82 EA 82 DC 82 B5 82 "
              "BD 81 42");
    EXPECT_EQ(Hex(CMemoryException().GetErrorMessage()),
              "D2 D3 D8 82 AA 95 73 91 AB 82 B5 82 C4 82 A2 82 DC 82 B7 81 42");
#else
    EXPECT_EQ(untitled, "無題のﾌｧｲﾙ へのｱｸｾｽは拒否されました。");
    EXPECT_EQ(CMemoryException().GetErrorMessage(), "ﾒﾓﾘが不足しています。");
#endif
}

}  // namespace
