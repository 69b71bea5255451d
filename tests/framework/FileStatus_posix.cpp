#include <gtest/gtest.h>

#include <string>

#include "CFile.h"
#include "TempTree.h"

namespace {

// The result-directory test answers as on Windows: only a path that names a
// directory entry of its own, found without wildcards, passes.
TEST(FileStatus, AnswersAsTheWindowsTestDoes) {
    fixture::TempTree tree;
    fixture::MakeDir(tree.Path("dir"));
    fixture::MakeDir(tree.Path("a*b"));
    fixture::MakeDir(tree.Path("a?b"));
    fixture::WriteFile(tree.Path("file"), "x");
    const struct {
        std::string path;
        bool status;
    } cases[] = {
        {tree.Path("dir"), true},
        {tree.Path("file"), true},  // a file passes too; the copies then fail
        {tree.Path("missing"), false},
        {"", false},
        {"/", false},  // a root has no entry of its own
        {tree.Path("dir") + "/", false},
        {tree.Path("a*b"), false},
        {tree.Path("a?b"), false},
    };
    for (const auto& c : cases) {
        CFileStatus status;
        EXPECT_EQ(CFile::GetStatus(c.path.c_str(), status), c.status) << "'" << c.path << "'";
    }
}

}  // namespace
