/*
 * Checks the pass that copies files changed after a given time from a directory tree into one flat
 * result directory. A test writes files dated just after the limit, runs the pass and reads the
 * copies back from the result. The cases cover name clashes, empty and read-only files,
 * destinations that cannot be written, and progress reports with a stop request. An obstacle to
 * one file must neither raise an exception nor keep the others from being copied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CException.h"
#include "CFile.h"
#include "TempTree.h"
#include "WatchedTree.h"

namespace {

// The time limit handed to the engine. It is exclusive: a file written at exactly this second is
// not copied, one written a second later is.
constexpr int64_t kStart = 1700000000;

struct CopyFixture : ::testing::Test, WatchedTree<> {
    // The time is set after the content, because writing stamps the file with the present. In the
    // other order old.txt in the first test would count as changed.
    void Write(const std::string& relative, const std::string& content, int64_t written = kStart + 1) {
        std::string path = fixture::Join(target, relative);
        fixture::WriteFile(path, content);
        fixture::SetWriteTime(path, written);
    }
    void Pass() { engine.CopyChangedFiles(target.c_str(), result.c_str(), CTime(kStart)); }
    std::string Copied(const std::string& name) { return fixture::ReadFile(fixture::Join(result, name)); }
};

TEST_F(CopyFixture, FlattensTheTreeAndTheLaterOfTwoSameNamedFilesWins) {
    fixture::MakeDir(fixture::Join(target, "a"));
    fixture::MakeDir(fixture::Join(target, "b"));
    Write("top.txt", "top");
    Write(fixture::Join("a", "same.txt"), "from a");
    Write(fixture::Join("b", "same.txt"), "from b");
    Write("old.txt", "old", kStart);

    // Which one comes later is the scan's order.
    CStringList list;
    // The order in which a directory is listed is not fixed, so the test runs the same scan first
    // and remembers the last path holding same.txt. This relies on the tree staying untouched
    // until Pass scans it again.
    engine.FindChangedFiles(target.c_str(), CTime(kStart), list);
    std::string last;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        std::string path = list.GetNext(pos).GetString();
        if (path.find("same.txt") != std::string::npos) last = path;
    }

    Pass();
    std::vector<std::string> names = fixture::ListNames(result);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"same.txt", "top.txt"}));
    EXPECT_EQ(Copied("top.txt"), "top");
    EXPECT_EQ(Copied("same.txt"), fixture::ReadFile(last));
}

// Covers both sides of the rule: an emptied source does not wipe the copy made earlier, and an
// empty source with no copy yet creates none.
TEST_F(CopyFixture, AnEmptyFileIsNotCopiedAndLeavesAnExistingCopyAlone) {
    fixture::WriteFile(fixture::Join(result, "notes.txt"), "earlier copy");
    Write("notes.txt", "");
    Write("new-empty.txt", "");
    Pass();
    EXPECT_EQ(Copied("notes.txt"), "earlier copy");
    EXPECT_FALSE(fixture::Exists(fixture::Join(result, "new-empty.txt")));
}

TEST_F(CopyFixture, AReadOnlyCopyIsKeptAndThePassGoesOn) {
    std::string locked = fixture::Join(result, "locked.txt");
    fixture::WriteFile(locked, "kept");
    fixture::SetReadOnly(locked, true);
    Write("locked.txt", "new content");
    Write("other.txt", "other");
    Pass();
    EXPECT_EQ(fixture::ReadFile(locked), "kept");
    EXPECT_EQ(Copied("other.txt"), "other");
    // Where a read-only file cannot be deleted, as on Windows, the attribute would stand in the
    // way of removing the directory.
    fixture::SetReadOnly(locked, false);
}

// The attribute must not travel with the content: as the test above shows, a read-only copy is
// left as it is, so a later change of the source would never reach it.
TEST_F(CopyFixture, AReadOnlySourceGivesAWritableCopy) {
    Write("ro.txt", "read only");
    fixture::SetReadOnly(fixture::Join(target, "ro.txt"), true);
    Pass();
    EXPECT_EQ(Copied("ro.txt"), "read only");
    EXPECT_FALSE(fixture::IsReadOnly(fixture::Join(result, "ro.txt")));
    fixture::SetReadOnly(fixture::Join(target, "ro.txt"), false);
}

TEST_F(CopyFixture, CopiesBinaryContentWhole) {
    std::string content;
    for (int i = 0; i < 300000; ++i) content += static_cast<char>((i * 7919) & 0xFF);
    Write("blob.bin", content);
    Pass();
    EXPECT_EQ(Copied("blob.bin"), content);
}

// The pass must not create the directory itself.
TEST_F(CopyFixture, AMissingResultDirectoryCopiesNothingAndRaisesNothing) {
    Write("a.txt", "a");
    fixture::RemoveTree(result);
    EXPECT_NO_THROW(Pass());
    EXPECT_FALSE(fixture::Exists(result));
}

TEST_F(CopyFixture, AFileThatIsItsOwnDestinationKeepsItsContent) {
    // The result directory inside the tree, spelled so that the prefix rule
    // does not see it: the copy reads the file whole before rewriting it.
    std::string inside = fixture::Join(target, "collect");
    fixture::MakeDir(inside);
    std::string own = fixture::Join(inside, "own.txt");
    fixture::WriteFile(own, "my own bytes");
    fixture::SetWriteTime(own, kStart + 1);
    // The scan finds own.txt, and its flat destination is collect/own.txt, the same file. Emptying
    // the destination before the source was read would lose the bytes.
    engine.CopyChangedFiles(target.c_str(), inside.c_str(), CTime(kStart));
    EXPECT_EQ(fixture::ReadFile(own), "my own bytes");
}

TEST_F(CopyFixture, ADirectoryNamedLikeTheFileBlocksOnlyThatCopy) {
    fixture::MakeDir(fixture::Join(result, "clash"));
    Write("clash", "file");
    Write("fine.txt", "fine");
    EXPECT_NO_THROW(Pass());
    EXPECT_EQ(Copied("fine.txt"), "fine");
}


// A pass tells its listing and each whole copy, and stops between files when
// asked: the copies made are complete, the rest wait for a later pass.
struct RecordingProgress : CCopyProgress {
    // Starts at -1 so that a listing of 0 files can be told from no report at all.
    int listed = -1;
    std::vector<std::string> started, copied;
    uint64_t bytes = 0;
    // The count of copies cannot reach this, so by default the pass runs to its end.
    size_t stopAfter = SIZE_MAX;
    void OnListed(int nCount) override { listed = nCount; }
    void OnFileStarted(const CString& source) override { started.push_back(source.GetString()); }
    void OnFileCopied(const CString& name, uint32_t nBytes) override {
        copied.push_back(name.GetString());
        bytes += nBytes;
    }
    // Counts finished copies, not started files, so an empty file that comes first does not use up
    // the one copy allowed.
    bool IsStopRequested() override { return copied.size() >= stopAfter; }
};

TEST_F(CopyFixture, ReportsProgressAndStopsBetweenFilesWhenAsked) {
    Write("a.txt", "aaaa");
    Write("b.txt", "bb");
    Write("empty.txt", "");
    Write("c.txt", "c");

    RecordingProgress all;
    engine.CopyChangedFiles(target.c_str(), result.c_str(), CTime(kStart), &all);
    EXPECT_EQ(all.listed, 4);
    EXPECT_EQ(all.started.size(), 4u);  // the empty file is taken, but not copied
    EXPECT_EQ(all.copied.size(), 3u);
    // The sizes 4, 2 and 1 of the three copied files.
    EXPECT_EQ(all.bytes, 7u);

    // Clears the first pass's copies, so that what the result holds afterwards comes from the
    // second pass alone.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) fixture::RemoveFile(fixture::Join(result, name));
    RecordingProgress first;
    first.stopAfter = 1;
    engine.CopyChangedFiles(target.c_str(), result.c_str(), CTime(kStart), &first);
    ASSERT_EQ(first.copied.size(), 1u);
    EXPECT_EQ(fixture::ListNames(result), std::vector<std::string>{first.copied[0]});
    // Which file comes first depends on the scan, so the expected content is picked by the name
    // reported.
    EXPECT_EQ(Copied(first.copied[0]), first.copied[0] == "a.txt" ? "aaaa" : first.copied[0] == "b.txt" ? "bb" : "c");
}

}  // namespace
