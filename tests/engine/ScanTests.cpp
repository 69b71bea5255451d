/*
 * Builds small trees with set write times, lists them through the engine's FindChangedFiles, and
 * compares the returned paths with what the tree should give. WriteAt prepares the files and Scan
 * turns the engine's list into a vector, keeping its order. The cases cover the time comparison,
 * the order of the walk, hidden entries, repeated names and a missing directory. No watch is armed
 * and nothing is copied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CFileFind.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

using fixture::TempTree;

constexpr int64_t kStart = 1700000000;  // the reference time of these tests

// Each call uses a fresh engine, so no state passes from one scan to the next.
std::vector<std::string> Scan(const std::string& directory, int64_t since = kStart) {
    TestEngine engine;
    CStringList list;
    engine.FindChangedFiles(directory.c_str(), CTime(since), list);
    std::vector<std::string> paths;
    for (POSITION pos = list.GetHeadPosition(); pos;) paths.push_back(list.GetNext(pos).GetString());
    return paths;
}

// The time is set after the content, since writing would move it to the present.
void WriteAt(const std::string& path, int64_t written, const std::string& content = "x") {
    fixture::WriteFile(path, content);
    fixture::SetWriteTime(path, written);
}

// The comparison is strict: a file at 1700000000 is left out, one at 1700000001 is listed. Cut to
// 32 signed bits, 2200000000 would become -2094967296 and look older than the reference.
TEST(Scan, ListsOnlyFilesWrittenStrictlyLaterInWholeSeconds) {
    TempTree tree;
    struct {
        const char* name;
        int64_t written;
        bool listed;
    } const cases[] = {
        {"same-second", kStart, false},
        {"one-second-later", kStart + 1, true},
        {"earlier", kStart - 1, false},
        {"future", kStart + 10LL * 365 * 24 * 3600, true},
        {"after-2038", 2200000000LL, true},  // past a 32-bit second count
        {"before-1970", -86400, false},
    };
    for (const auto& c : cases) WriteAt(tree.Path(c.name), c.written);
    std::vector<std::string> listed = Scan(tree.Root());
    for (const auto& c : cases) {
        bool found = std::find(listed.begin(), listed.end(), tree.Path(c.name)) != listed.end();
        EXPECT_EQ(found, c.listed) << c.name;
    }
}

TEST(Scan, ListsDepthFirstInPreOrderOfTheEnumeration) {
    TempTree tree;
    for (const char* dir : {"s", "s/deeper", "t"}) fixture::MakeDir(tree.Path(dir));
    for (const char* file : {"a", "z", "s/b", "s/deeper/c", "s/y", "t/d"}) WriteAt(tree.Path(file), kStart + 5);

    // The expected order follows the platform's own enumeration of each
    // directory: a subdirectory's files stand where it was met.
    std::function<void(const std::string&, std::vector<std::string>&)> expect =
        [&](const std::string& directory, std::vector<std::string>& out) {
            CFileFind finder;
            ASSERT_TRUE(finder.FindFile((directory + fixture::kSeparator + "*.*").c_str()));
            bool more;
            do {
                // FindNextFile loads the entry that the calls below read and returns false on the
                // last one, so the loop tests the result only after handling that entry.
                more = finder.FindNextFile();
                if (finder.IsDots()) continue;
                std::string path = finder.GetFilePath().GetString();
                if (finder.IsDirectory()) expect(path, out);
                else out.push_back(path);
            } while (more);
        };
    std::vector<std::string> expected;
    expect(tree.Root(), expected);
    // A failed assertion in the lambda leaves only the lambda; this count stops the test if the
    // expected walk came out incomplete.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(Scan(tree.Root()), expected);
}

TEST(Scan, WalksHiddenEntriesAndDotDirectoriesButListsNoDirectory) {
    TempTree tree;
    fixture::MakeDir(tree.Path(".config"));
    fixture::MakeDir(tree.Path("empty"));
    fixture::MakeDir(tree.Path("old-only"));
    WriteAt(tree.Path(".config/.hidden"), kStart + 1);
    WriteAt(tree.Path("old-only/old"), kStart - 100);
    // A directory's own time plays no part.
    fixture::SetWriteTime(tree.Path("empty"), kStart + 100);
    // Comparing the whole list also shows that neither the old file nor the newer empty directory
    // is in it.
    EXPECT_EQ(Scan(tree.Root()), std::vector<std::string>{tree.Path(".config/.hidden")});
}

TEST(Scan, ListsSameNamedFilesFromEveryDirectory) {
    TempTree tree;
    fixture::MakeDir(tree.Path("one"));
    fixture::MakeDir(tree.Path("two"));
    WriteAt(tree.Path("one/report.txt"), kStart + 1);
    WriteAt(tree.Path("two/report.txt"), kStart + 1);
    std::vector<std::string> listed = Scan(tree.Root());
    // Sorted because the enumeration may meet the two directories in either order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{tree.Path("one/report.txt"), tree.Path("two/report.txt")}));
}

TEST(Scan, AMissingTargetYieldsNothing) {
    TempTree tree;
    EXPECT_TRUE(Scan(tree.Path("gone")).empty());
}

}  // namespace
