// Names in code page 932 whose double-byte characters end in the byte 0x5C,
// the code of the backslash: "ソ" is 83 5C, "表" is 95 5C.
#include <gtest/gtest.h>

#include "AfxTypes.h"
#include "CFile.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

// Written as byte escapes, so the names do not depend on the encoding of the source file.
const char kSo[] = "\x83\x5C";
const char kHyo[] = "\x95\x5C";

TEST(DoubleByteNames, RunUnderCodePage932) { ASSERT_EQ(GetACP(), 932u); }

// A search for the last 0x5C byte would find the second half of the first character and return
// ".txt" alone.
TEST(DoubleByteNames, TheFileNameKeepsATrailByteEqualToTheBackslash) {
    fixture::TempTree tree;
    std::string directory = tree.Path(kHyo);
    fixture::MakeDir(directory);
    std::string path = fixture::Join(directory, std::string(kSo) + ".txt");
    fixture::WriteFile(path, "so");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetFileName(), (std::string(kSo) + ".txt").c_str());
    file.Close();

    // A name that ends in such a character.
    std::string bare = fixture::Join(directory, std::string("x") + kSo);
    // Here the same search would leave an empty name.
    fixture::WriteFile(bare, "x");
    ASSERT_TRUE(file.Open(bare.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetFileName(), (std::string("x") + kSo).c_str());
}

TEST(DoubleByteNames, AreScannedAndCopiedWhole) {
    fixture::TempTree tree;
    std::string target = tree.Path("target");
    std::string result = tree.Path("result");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    // The directory's name ends in 0x5C too, so joining a file name to it must still add a
    // separator; taking that byte for one would run the two names together.
    std::string directory = fixture::Join(target, kHyo);
    fixture::MakeDir(directory);
    std::string name = std::string(kSo) + kHyo + ".txt";
    fixture::WriteFile(fixture::Join(directory, name), "content");
    // One second past the limit given to the copy below, so the file counts as changed.
    fixture::SetWriteTime(fixture::Join(directory, name), 1700000001);

    TestEngine engine;
    engine.CopyChangedFiles(target.c_str(), result.c_str(), CTime(1700000000));
    EXPECT_EQ(fixture::ListNames(result), std::vector<std::string>{name});
    EXPECT_EQ(fixture::ReadFile(fixture::Join(result, name)), "content");
}

}  // namespace
