// The path limit's edge: a directory whose search pattern, made absolute,
// reaches MAX_PATH (260 bytes with its terminator) contributes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AfxTypes.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

// Long paths are made through the wide calls with the "\\?\" prefix, which
// know no MAX_PATH; the program under test uses the ANSI calls, which do.
std::wstring Long(const std::string& path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

TEST(Scan, APatternThatReachesThePathLimitContributesNothing) {
    fixture::TempTree tree;
    const struct {
        size_t patternBytes;  // directory, "\", "*.*"
        bool scanned;
    } cases[] = {{258, true}, {259, false}, {260, false}};
    std::vector<std::string> files;
    for (const auto& c : cases) {
        const size_t nameBytes = c.patternBytes - tree.Root().size() - 1 - 4;
        ASSERT_LE(nameBytes, 255u);
        const std::string directory =
            tree.Root() + "\\" + std::string(nameBytes - 3, 'd') + std::to_string(c.patternBytes);
        ASSERT_EQ(directory.size() + 4, c.patternBytes);
        ASSERT_TRUE(CreateDirectoryW(Long(directory).c_str(), nullptr));
        const std::string file = directory + "\\f";
        HANDLE h = CreateFileW(Long(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
        files.push_back(file);
    }
    TestEngine engine;
    CStringList list;
    engine.FindChangedFiles(tree.Root().c_str(), CTime(0), list);
    std::vector<std::string> listed;
    for (POSITION pos = list.GetHeadPosition(); pos;) listed.push_back(list.GetNext(pos).GetString());
    for (size_t i = 0; i < files.size(); ++i) {
        const bool found = std::find(listed.begin(), listed.end(), files[i]) != listed.end();
        EXPECT_EQ(found, cases[i].scanned) << "pattern of " << cases[i].patternBytes << " bytes";
    }
    for (const std::string& file : files) {
        DeleteFileW(Long(file).c_str());
        RemoveDirectoryW(Long(file.substr(0, file.size() - 2)).c_str());
    }
}

}  // namespace
