/*
 * Checks CString's byte-wise length, cutting, comparison and replacement, and CStringList's order
 * and reuse after clearing.
 */
#include <gtest/gtest.h>

#include "CString.h"
#include "CStringList.h"

namespace {

TEST(CString, LeftClampsItsCount) {
    CString s("abc");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Left(3), "abc");
    EXPECT_EQ(s.Left(10), "abc");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(CString().Left(5), "");
}

TEST(CString, CountsAndComparesBytes) {
    // Two literals, because a hex escape would take the following "a" as one more digit. Left(1)
    // may split the double-byte character.
    CString s(
        "\x83\x5C"
        "a");  // one double-byte character and one byte
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.Left(1), "\x83");
    EXPECT_NE(CString("abc"), CString("ABC"));
}

TEST(CString, ReplaceDoesNotRescanWhatItInserted) {
    CString s("%1 and %1");
    // The inserted text contains "%1" itself, so rescanning it would never end.
    EXPECT_EQ(s.Replace("%1", "[%1]"), 2);
    EXPECT_EQ(s, "[%1] and [%1]");
}

TEST(CStringList, KeepsOrderAcrossManyBlocks) {
    CStringList list(10);
    for (int i = 0; i < 95; ++i) list.AddTail(std::to_string(i).c_str());
    EXPECT_EQ(list.GetCount(), 95);
    int expected = 0;
    // GetNext moves pos forward, and it becomes null after the last element.
    for (POSITION pos = list.GetHeadPosition(); pos; ++expected)
        EXPECT_EQ(list.GetNext(pos), std::to_string(expected).c_str());
    EXPECT_EQ(expected, 95);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail("again");
    EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
