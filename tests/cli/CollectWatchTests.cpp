// quillmere-collect watching a real tree as its own process: writes
// collected flat while it runs, a result directory that appears later, a
// disk that fills up, and the signals that end it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "CException.h"
#include "CollectProcess.h"
#include "CollectTrees.h"
#include "LocalTime.h"
#include "SmallDisk.h"
#include "TempTree.h"
#include "WatchTexts.h"

namespace {

using fixture::CollectProcess;
using fixture::TempTree;
using Names = std::vector<std::string>;
using std::chrono::milliseconds;

bool WaitForContent(const std::string& path, const std::string& content) {
    return fixture::WaitUntil([&] { return fixture::Exists(path) && fixture::ReadFile(path) == content; },
                              [] {
                                  struct timespec t = {0, 20000000};
                                  nanosleep(&t, nullptr);
                              });
}

TEST(Watch, CollectsWritesAtAnyDepthFlatWithOneLinePerPass) {
    TempTree tree;
    std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    for (const char* d : {"src/a", "src/a/b", "src/a/b/c", "src/a/b/c/d"}) fixture::MakeDir(tree.Path(d));
    fixture::WriteFileAt(tree.Path("src/a/before.txt"), "written before the start", fixture::Now() - 60);

    CollectProcess collect({target, result});
    ASSERT_TRUE(collect.WaitUntilIdle()) << collect.Err();
    ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));

    // Into a directory that was there, and into new ones made now.
    fixture::WriteFile(tree.Path("src/a/b/c/d/deep.txt"), "deep");
    ASSERT_TRUE(WaitForContent(result + "/deep.txt", "deep"));
    fixture::MakeDir(tree.Path("src/n1"));
    fixture::MakeDir(tree.Path("src/n1/n2"));
    fixture::MakeDir(tree.Path("src/n1/n2/n3"));
    fixture::WriteFile(tree.Path("src/n1/n2/n3/new.txt"), "new");
    ASSERT_TRUE(WaitForContent(result + "/new.txt", "new"));
    // Each change is copied once: the pass after the new file leaves the
    // deep one, which it already holds, as it is.
    ASSERT_TRUE(collect.WaitForLine("copied 1 file, 3 bytes"));

    collect.Signal(SIGINT);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(collect.Err(), "");
    EXPECT_EQ(fixture::SortedNames(result), (Names{"deep.txt", "new.txt"}));
    // The watch armed, a line for each pass that copied, and the totals.
    std::vector<std::string> lines = fixture::Lines(collect.Out());
    ASSERT_GE(lines.size(), 4u) << collect.Out();
    EXPECT_TRUE(fixture::IsWatchingLine(lines.front(), target, result)) << lines.front();
    EXPECT_TRUE(fixture::IsTotalsLine(lines.back())) << lines.back();
    EXPECT_NE(lines.back().find(": copied 2 files, 7 bytes in all"), std::string::npos) << lines.back();
    for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_TRUE(fixture::IsPassLine(lines[i])) << lines[i];
    // The reference time is the start: what was older is never collected.
    EXPECT_FALSE(fixture::Exists(result + "/before.txt"));
}

TEST(Watch, AResultDirectoryThatAppearsLaterGetsEveryFileWrittenSinceTheStartAtOnce) {
    TempTree tree;
    std::string target = tree.Path("src"), result = tree.Path("later/out");
    fixture::MakeDir(target);
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/early.txt", "early", t + 10);

    // --since makes the first pass come at once; it finds no result
    // directory, says once that it waits for it, and waits.
    CollectProcess collect({"--since=@" + std::to_string(t), target, result});
    ASSERT_TRUE(collect.WaitUntilIdle()) << collect.Err();
    ASSERT_EQ(fixture::Lines(collect.Out()).size(), 1u) << collect.Out();
    EXPECT_TRUE(fixture::IsWatchingLine(fixture::Lines(collect.Out())[0], target, result)) << collect.Out();
    const std::string waiting = "quillmere-collect: RESULT '" + result +
                                "' does not exist yet. Copies begin when it does, with every file written since " +
                                FormatLocalTime(t * 1000000000) + ".\n";
    EXPECT_EQ(collect.Err(), waiting);
    EXPECT_FALSE(fixture::Exists(tree.Path("later")));

    // Its coming into being is enough: no change in the tree is needed.
    fixture::MakeDir(tree.Path("later"));
    fixture::MakeDir(result);
    ASSERT_TRUE(WaitForContent(result + "/early.txt", "early"));
    ASSERT_TRUE(collect.WaitForLine("copied 1 file, 5 bytes"));
    fixture::WriteFileAt(target + "/next.txt", "next", t + 20);
    ASSERT_TRUE(WaitForContent(result + "/next.txt", "next"));

    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(collect.Err(), waiting);
    std::vector<std::string> lines = fixture::Lines(collect.Out());
    ASSERT_GE(lines.size(), 3u) << collect.Out();
    for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_TRUE(fixture::IsPassLine(lines[i])) << lines[i];
    EXPECT_TRUE(fixture::IsTotalsLine(lines.back())) << lines.back();
}

// A service started before its file system is mounted: the TARGET is
// said to be missing once, and watched once it exists; what was written in
// it meanwhile is collected.
TEST(Watch, ATargetWaitedForIsSaidOnceAndWatchedOnceItExists) {
    TempTree tree;
    const std::string target = tree.Path("mounted/later"), result = tree.Path("out");
    fixture::MakeDir(result);
    CollectProcess collect({"--wait-for-target", target, result});
    const std::string waiting =
        "quillmere-collect: TARGET '" + target + "' does not exist yet. The watch begins when it does.\n";
    ASSERT_TRUE(
        fixture::WaitUntil([&] { return collect.Err() == waiting; }, [&] { collect.ReadOutput(milliseconds(20)); }))
        << collect.Err();
    EXPECT_EQ(collect.Out(), "");

    fixture::MakeDir(tree.Path("mounted"));
    fixture::MakeDir(target);
    fixture::WriteFile(target + "/meanwhile.txt", "meanwhile");
    ASSERT_TRUE(collect.WaitForLine("Watching")) << collect.Err();
    EXPECT_TRUE(fixture::IsWatchingLine(fixture::Lines(collect.Out()).at(0), target, result)) << collect.Out();
    ASSERT_TRUE(WaitForContent(result + "/meanwhile.txt", "meanwhile"));
    fixture::WriteFile(target + "/after.txt", "after");
    ASSERT_TRUE(WaitForContent(result + "/after.txt", "after"));
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(collect.Err(), waiting);
}

TEST(Watch, AStopWhileTheTargetIsWaitedForEndsTheCommandWithStatusZero) {
    TempTree tree;
    const std::string target = tree.Path("not-yet"), result = tree.Path("out");
    CollectProcess collect({"--wait-for-target", target, result});
    ASSERT_TRUE(fixture::WaitUntil([&] { return collect.Err().find("does not exist yet") != std::string::npos; },
                                   [&] { collect.ReadOutput(milliseconds(20)); }))
        << collect.Err();
    collect.Signal(SIGINT);
    EXPECT_EQ(collect.WaitForExit(), 0);
    const std::vector<std::string> lines = fixture::Lines(collect.Out());
    ASSERT_EQ(lines.size(), 1u) << collect.Out();
    EXPECT_TRUE(fixture::IsTotalsLine(lines[0])) << lines[0];
    EXPECT_FALSE(fixture::Exists(target));
}

TEST(Watch, AFileTooLargeForTheRoomLeftIsSaidOnceAndCopiedOnceThereIsRoom) {
    TempTree tree;
    std::string target = tree.Path("src");
    fixture::MakeDir(target);
    fixture::SmallDisk result(tree.Path("small"));
    const int64_t t = fixture::Now() - 100;
    const std::string big(200 * 1024, 'b');
    fixture::WriteFileAt(target + "/big.bin", big, t + 10);

    CollectProcess collect({"--since=@" + std::to_string(t), target, result.Path()});
    std::string destination = result.Path() + "/big.bin";
    std::string expected = std::string("quillmere-collect: ") + FileErrorText(ENOSPC, destination) + "\n";
    // Said once; no tick copies it again while the room could not take it.
    ASSERT_TRUE(
        fixture::WaitUntil([&] { return collect.Err() == expected; }, [&] { collect.ReadOutput(milliseconds(50)); }))
        << collect.Err();
    collect.ReadOutput(milliseconds(2500));
    EXPECT_EQ(collect.Err(), expected);
    EXPECT_FALSE(fixture::Exists(destination));

    result.Grow();
    ASSERT_TRUE(WaitForContent(destination, big));
    ASSERT_TRUE(collect.WaitForLine("copied 1 file, 204800 bytes"));
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
}

TEST(Watch, SigtermDuringAPassOfLargeFilesEndsItSoonWithEveryCopyWhole) {
    TempTree tree;
    std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    constexpr int kFiles = 16;
    constexpr size_t kSize = 16u << 20;
    for (int i = 0; i < kFiles; ++i)
        fixture::WriteFileAt(target + "/large" + std::to_string(i) + ".bin", std::string(kSize, char('A' + i)), t + 1);

    CollectProcess collect({"--verbose", "--since=@" + std::to_string(t), target, result});
    ASSERT_TRUE(collect.WaitForLine("  copied ", std::chrono::seconds(30))) << collect.Err();
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(collect.Err(), "");

    // Every copy there is whole, and it is exactly one named as copied.
    Names copied = fixture::SortedNames(result);
    EXPECT_GE(collect.CountLines("  copied "), 1);
    EXPECT_EQ(static_cast<int>(copied.size()), collect.CountLines("  copied "));
    EXPECT_LT(copied.size(), static_cast<size_t>(kFiles)) << "the pass ran to its end";
    for (const std::string& name : copied) {
        int i = std::stoi(name.substr(5));
        EXPECT_EQ(fixture::ReadFile(result + "/" + name), std::string(kSize, char('A' + i))) << name;
    }
    EXPECT_EQ(collect.CountLines(", stopped"), 1) << collect.Out();
}

class StopSignals : public testing::TestWithParam<int> {};

TEST_P(StopSignals, EndTheWaitBetweenTicksAtOnce) {
    TempTree tree;
    std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/one.txt", "one", t + 1);

    // Right after a pass's line the next tick is most of a second away: a
    // wait that only the tick ended would keep the command that long.
    CollectProcess collect({"--since=@" + std::to_string(t), target, result});
    ASSERT_TRUE(collect.WaitForLine(" copied 1 file, 3 bytes"));
    auto signalled = std::chrono::steady_clock::now();
    collect.Signal(GetParam());
    EXPECT_EQ(collect.WaitForExit(), 0);
    auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - signalled);
    EXPECT_LT(took.count(), 500) << "the command waited for its next tick";
    EXPECT_EQ(collect.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignals, testing::Values(SIGINT, SIGTERM, SIGHUP), [](const testing::TestParamInfo<int>& info) {
        return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
    });

struct IgnoredCase {
    const char* name;
    int signalNumber;  // ignored when the command starts, then sent
    bool stops;
};

class IgnoredAtTheStart : public testing::TestWithParam<IgnoredCase> {};

// Under nohup SIGHUP is ignored, and the command keeps it so. A script's
// background job starts with SIGINT ignored, and "kill -INT $!" still ends
// it; SIGTERM too.
TEST_P(IgnoredAtTheStart, ASighupStaysIgnoredSigintAndSigtermStop) {
    TempTree tree;
    std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    fixture::ProcessSetup setup;
    setup.ignoredSignals = {GetParam().signalNumber};
    CollectProcess collect({target, result}, setup);
    ASSERT_TRUE(collect.WaitUntilIdle()) << collect.Err();
    collect.Signal(GetParam().signalNumber);
    if (GetParam().stops) {
        EXPECT_EQ(collect.WaitForExit(), 0);
        return;
    }
    // Still watching: a write after the signal is collected.
    ASSERT_TRUE(fixture::WaitForNextSecond(fixture::Now()));
    fixture::WriteFile(target + "/after.txt", "after");
    ASSERT_TRUE(WaitForContent(result + "/after.txt", "after")) << collect.Err();
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(collect.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtTheStart,
                         testing::Values(IgnoredCase{"SIGHUP", SIGHUP, false}, IgnoredCase{"SIGINT", SIGINT, true},
                                         IgnoredCase{"SIGTERM", SIGTERM, true}),
                         [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

}  // namespace
