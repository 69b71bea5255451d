/*
 * Drives CFileFind over temporary directories. A search starts with FindFile, and each
 * FindNextFile then makes one entry current and tells whether another follows, so the loops read
 * the entry before they test the result. The tests cover that protocol, the details reported for
 * an entry, a search that cannot start, and cleanup when allocations fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AfxTypes.h"
#include "CFileFind.h"
#include "FailingAllocation.h"
#include "TempTree.h"

namespace {

using fixture::TempTree;

TEST(CFileFind, TheEntryOfTheLastStepIsStillValid) {
    TempTree tree;
    fixture::WriteFile(tree.Path("only"), "x");
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile((tree.Root() + fixture::kSeparator + "*.*").c_str()));
    std::vector<std::string> names;
    bool more;
    do {
        // With three entries the calls return true, true and false, and the third still delivers
        // an entry. A plain while loop on the result would lose it.
        more = finder.FindNextFile();
        names.push_back(finder.GetFileName().GetString());
    } while (more);
    // Directory order is not fixed, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // ".", ".." and the file: the last one came with the FALSE result.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "only"}));
    EXPECT_FALSE(finder.FindNextFile());
}

TEST(CFileFind, ReportsDotsDirectoriesPathsAndTimes) {
    TempTree tree;
    fixture::MakeDir(tree.Path("sub"));
    fixture::WriteFile(tree.Path("file"), "x");
    fixture::SetWriteTime(tree.Path("file"), 1234567890);
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile((tree.Root() + fixture::kSeparator + "*.*").c_str()));
    int seen = 0;
    bool more;
    do {
        more = finder.FindNextFile();
        std::string name = finder.GetFileName().GetString();
        if (name == "." || name == "..") {
            EXPECT_TRUE(finder.IsDots());
            // In a do-while loop, continue jumps to the condition, so the value of more from this
            // step still decides whether to go on.
            continue;
        }
        EXPECT_FALSE(finder.IsDots());
        EXPECT_EQ(std::string(finder.GetFilePath()), tree.Path(name));
        if (name == "sub") {
            EXPECT_TRUE(finder.MatchesMask(FILE_ATTRIBUTE_DIRECTORY));
        } else {
            EXPECT_FALSE(finder.MatchesMask(FILE_ATTRIBUTE_DIRECTORY));
            CTime written;
            ASSERT_TRUE(finder.GetLastWriteTime(written));
            EXPECT_EQ(written.GetTime(), 1234567890);
        }
        ++seen;
    } while (more);
    // Only "sub" and "file" are counted, as the dot entries skip the increment.
    EXPECT_EQ(seen, 2);
}

TEST(CFileFind, FailsForADirectoryThatIsNotThere) {
    TempTree tree;
    CFileFind finder;
    EXPECT_FALSE(finder.FindFile((tree.Path("missing") + fixture::kSeparator + "*.*").c_str()));
    EXPECT_FALSE(finder.FindNextFile());
}

// Running out of memory anywhere in a search, from its start to the last
// path it gives, leaves no directory, handle or memory behind: each
// allocation in turn is made to fail, until the search gets through.
TEST(CFileFind, ReleasesEverythingWhenMemoryRunsOutOnTheWay) {
    TempTree tree;
    for (const char* name : {"a", "bb", "a-name-too-long-for-a-short-string-buffer"})
        fixture::WriteFile(tree.Path(name), "x");
    const std::string pattern = tree.Root() + fixture::kSeparator + "*.*";
    const long handlesBefore = fixture::OpenHandleCount();
    bool completed = false;
    // The bound of 1000 keeps the test finite should the search never get through; the check after
    // the loop then fails.
    for (long nth = 0; !completed && nth < 1000; ++nth) {
        // Taken anew in each round, while the handle count is compared with a single baseline from
        // before the loop.
        const long liveBefore = fixture::LiveAllocations();
        fixture::FailingAllocation failing(nth);
        try {
            // Declared inside the try block, so the finder is destroyed, by exception or not,
            // before the counts are compared.
            CFileFind finder;
            if (finder.FindFile(pattern.c_str())) {
                bool more;
                do {
                    more = finder.FindNextFile();
                    CString path = finder.GetFilePath();
                } while (more);
            }
            // A search that ends without an exception is not enough: the loop stops only when no
            // allocation was made to fail, meaning nth lies past the last one the search needs.
            completed = !failing.Failed();
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(failing.Failed());
        }
        EXPECT_EQ(fixture::OpenHandleCount(), handlesBefore) << "after failing allocation " << nth;
        EXPECT_EQ(fixture::LiveAllocations(), liveBefore) << "after failing allocation " << nth;
    }
    EXPECT_TRUE(completed);
}

}  // namespace
