// Refused permissions, with the test body running as the unprivileged user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Privileges.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

using fixture::TempTree;

// The start time each scan and pass is given. WriteNew dates its files one second later, at
// 1700000001, so they count as changed whatever the clock says when the test runs.
constexpr int64_t kStart = 1700000000;

void WriteNew(const std::string& path, const std::string& content) {
    fixture::WriteFile(path, content);
    fixture::SetWriteTime(path, kStart + 1);
}

TEST(Privileges, AnUnreadableSubdirectoryIsPassedOverAndItsSiblingsAreScanned) {
    TempTree tree;
    for (const char* dir : {"a", "locked", "z"}) fixture::MakeDir(tree.Path(dir));
    WriteNew(tree.Path("a/one"), "1");
    WriteNew(tree.Path("locked/hidden"), "2");
    WriteNew(tree.Path("z/three"), "3");
    // Shut only after the file inside is written, since mode 0 refuses lookups below the directory
    // as well as its listing.
    chmod(tree.Path("locked").c_str(), 0);

    // The body runs in a process of its own, so its findings come back only as the status: 0 when
    // all of them held.
    int status = fixture::RunUnprivileged([&] {
        TestEngine engine;
        CStringList list;
        engine.FindChangedFiles(tree.Root().c_str(), CTime(kStart), list);
        bool sawOne = false, sawThree = false, sawHidden = false;
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            std::string path = list.GetNext(pos).GetString();
            sawOne |= path == tree.Path("a/one");
            sawThree |= path == tree.Path("z/three");
            sawHidden |= path.find("hidden") != std::string::npos;
        }
        // The count of 2 also rules out a path listed twice and an entry for a directory.
        return (sawOne && sawThree && !sawHidden && list.GetCount() == 2) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(Privileges, AnUnreadableSourceIsPassedOverAndThePassGoesOn) {
    TempTree tree;
    fixture::MakeDir(tree.Path("target"));
    fixture::MakeDir(tree.Path("result"));
    // Open to everyone, so that the mode of the secret file is the only refusal the pass meets.
    chmod(tree.Path("result").c_str(), 0777);
    WriteNew(tree.Path("target/secret"), "s");
    WriteNew(tree.Path("target/open"), "o");
    chmod(tree.Path("target/secret").c_str(), 0);

    int status = fixture::RunUnprivileged([&] {
        TestEngine engine;
        engine.CopyChangedFiles(tree.Path("target").c_str(), tree.Path("result").c_str(), CTime(kStart));
        // Reached only when the pass returns; an exception leaving it would skip this 0.
        return 0;
    });
    EXPECT_EQ(status, 0);  // no error left the pass
    EXPECT_EQ(fixture::ReadFile(tree.Path("result/open")), "o");
    EXPECT_FALSE(fixture::Exists(tree.Path("result/secret")));
}

TEST(Privileges, AResultDirectoryWithoutWriteAccessCopiesNothingQuietly) {
    TempTree tree;
    fixture::MakeDir(tree.Path("target"));
    // Not opened with chmod as in the test above, which leaves the unprivileged user unable to
    // create files here.
    fixture::MakeDir(tree.Path("result"));
    WriteNew(tree.Path("target/a"), "a");
    int status = fixture::RunUnprivileged([&] {
        TestEngine engine;
        engine.CopyChangedFiles(tree.Path("target").c_str(), tree.Path("result").c_str(), CTime(kStart));
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fixture::Exists(tree.Path("result/a")));
}

}  // namespace
