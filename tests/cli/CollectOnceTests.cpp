// quillmere-collect --once --since: "collect every file my build wrote since
// 09:30", run as a process on real trees.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "CException.h"
#include "CollectProcess.h"
#include "CollectTrees.h"
#include "SmallDisk.h"
#include "TempTree.h"
#include "WatchTexts.h"

namespace {

using fixture::CollectRun;
using fixture::RunCollect;
using fixture::TempTree;
using Names = std::vector<std::string>;

// In a POSIX TZ string the offset is what is added to local time to reach UTC, so "JST-9" lies
// nine hours ahead: 00:30 UTC is 09:30 there. Local times given to the command and printed by it
// then agree with JapanClock, whatever zone the machine is in.
fixture::ProcessSetup InJapan() {
    fixture::ProcessSetup setup;
    setup.environment = {{"TZ", "JST-9"}};
    return setup;
}

// A build tree around a reference second T: files before T, a nanosecond
// before it, within T's own second, just after it and long after it.
struct BuildTree {
    // Makes the tree on disk at once; t is the second later given to --since. Callers choose t
    // more than an hour back, so that deep.txt, at t + 3600, is not dated in the future.
    explicit BuildTree(TempTree& tree, int64_t t) : target(tree.Path("build")), result(tree.Path("collected")) {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
        // Parents come before their children, so each directory has its parent when it is made.
        for (const char* d : {"a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/e", "a/b/c/d/e/f"})
            fixture::MakeDir(tree.Path(std::string("build/") + d));
        // The two files at the edge differ from t by less than a second each way: same.txt, at t
        // plus 999999999 ns, must be collected, and just-before.txt, a single nanosecond before t,
        // must not. A comparison that dropped the fraction would still pass both; one that rounded
        // to the nearest second would take just-before.txt for t.
        fixture::WriteFileAt(tree.Path("build/a/old.txt"), "before", t - 100);
        fixture::WriteFileAt(tree.Path("build/a/b/same.txt"), "within the second", t, 999999999);
        fixture::WriteFileAt(tree.Path("build/a/b/just-before.txt"), "a nanosecond before", t - 1, 999999999);
        fixture::WriteFileAt(tree.Path("build/a/b/c/later.txt"), "one second later", t + 1);
        fixture::WriteFileAt(tree.Path("build/top.txt"), "top", t + 50);
        fixture::WriteFileAt(tree.Path("build/a/b/c/d/e/f/deep.txt"), "deep down", t + 3600);
        fixture::WriteFileAt(tree.Path("build/a/empty.txt"), "", t + 5);
    }
    std::string target, result;
    // Sorted by name, as it is compared with SortedNames. The files come from different depths but
    // land side by side, so their names have to differ.
    const Names collected = {"deep.txt", "empty.txt", "later.txt", "same.txt", "top.txt"};
    // The lengths of same.txt, later.txt, top.txt and deep.txt in turn, 45 in all; empty.txt adds
    // nothing. Changing a text above means changing its number here.
    const std::string bytes = std::to_string(16 + 17 + 3 + 9);
};

// The parameter is a function that writes t in one form, not a finished string, because t depends
// on the clock when the test runs.
class SinceForms : public testing::TestWithParam<std::string (*)(int64_t)> {};

TEST_P(SinceForms, CollectFlatWhatIsWrittenAtOrAfterWhen) {
    TempTree tree;
    const int64_t t = fixture::Now() - 7200;
    BuildTree build(tree, t);

    CollectRun run = RunCollect({"--once", "--since", GetParam()(t), build.target, build.result}, InJapan());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The flat list covers both sides of the limit: old.txt and just-before.txt must be missing,
    // and no directory of the tree may appear.
    EXPECT_EQ(fixture::SortedNames(build.result), build.collected);
    EXPECT_EQ(fixture::ReadFile(build.result + "/deep.txt"), "deep down");
    EXPECT_EQ(fixture::ReadFile(build.result + "/later.txt"), "one second later");
    std::vector<std::string> lines = fixture::Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // The opening line shows the time in one form, JapanClock's default, whichever form was given
    // on the command line.
    EXPECT_EQ(lines[0], "Collecting the files of '" + build.target + "' written since " + fixture::JapanClock(t) +
                            " into '" + build.result + "'");
    EXPECT_TRUE(fixture::IsPassLine(lines[1])) << lines[1];
    EXPECT_NE(lines[1].find(" copied 5 files, " + build.bytes + " bytes"), std::string::npos) << lines[1];
    EXPECT_EQ(fixture::ReadFile(build.result + "/empty.txt"), "");
}

// Seconds since the epoch, which do not depend on the zone, then the local time with JapanClock's
// default format, then with a T between date and time. The last two give the right instant only
// because the command runs with InJapan().
INSTANTIATE_TEST_SUITE_P(Forms, SinceForms,
                         testing::Values([](int64_t t) { return "@" + std::to_string(t); },
                                         [](int64_t t) { return fixture::JapanClock(t); },
                                         [](int64_t t) { return fixture::JapanClock(t, "%Y-%m-%dT%H:%M:%S"); }));

// The division drops the odd seconds: 7325 / 60 * 60 is 7320. Were t half a minute past the
// minute, the text would name an earlier moment than t, and just-before.txt would rightly be
// collected, against the expected list.
TEST(SinceMinutes, MeanTheStartOfThatMinute) {
    TempTree tree;
    // A reference at a whole minute, written without seconds.
    const int64_t t = (fixture::Now() - 7200) / 60 * 60;
    BuildTree build(tree, t);
    CollectRun run = RunCollect(
        {"--once", "--since=" + fixture::JapanClock(t, "%Y-%m-%d %H:%M"), build.target, build.result}, InJapan());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixture::SortedNames(build.result), build.collected);
}

// An empty option stands for the default level of output. An empty list of kinds means that
// nothing at all may be printed.
struct OutputCase {
    const char* option;
    std::vector<std::string> expectedKinds;  // of each line, in order
};

// What a line of standard output is: a pass line, a copied file, or what
// is collected.
std::string KindOf(const std::string& line) {
    // A line that fits none of the three becomes "other", which no case expects, so an extra or
    // reworded line fails the comparison instead of being passed over.
    if (fixture::IsPassLine(line)) return "pass";
    if (line.rfind("  copied ", 0) == 0) return "file";
    if (line.rfind("Collecting the files of ", 0) == 0) return "start";
    return "other";
}

class OutputLevels : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputLevels, PrintWhatWasAskedFor) {
    TempTree tree;
    const int64_t t = fixture::Now() - 7200;
    BuildTree build(tree, t);
    std::vector<std::string> args = {"--once", "--since=@" + std::to_string(t), build.target, build.result};
    // Left out when empty, since an empty string would reach the command as an argument of its
    // own.
    if (*GetParam().option) args.insert(args.begin(), GetParam().option);

    CollectRun run = RunCollect(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> kinds;
    for (const std::string& line : fixture::Lines(run.out)) kinds.push_back(KindOf(line));
    EXPECT_EQ(kinds, GetParam().expectedKinds) << run.out;
    // The option may change only what is printed: the quiet run must have copied the same files.
    EXPECT_EQ(fixture::SortedNames(build.result), build.collected);
}

// The five "file" entries match the five names in BuildTree::collected, so a file added there
// needs another one here.
INSTANTIATE_TEST_SUITE_P(Levels, OutputLevels,
                         testing::Values(OutputCase{"", {"start", "pass"}}, OutputCase{"--quiet", {}},
                                         OutputCase{"--verbose",
                                                    {"start", "file", "file", "file", "file", "file", "pass"}}));

// Without --since the command counts from its own start. The newest file, deep.txt, is 20000 -
// 3600 = 16400 seconds old by then, so nothing qualifies, yet the pass line must still be printed.
TEST(OutputLevels, APassThatCopiedNothingStillSaysSo) {
    TempTree tree;
    // Every file written before the start.
    BuildTree build(tree, fixture::Now() - 20000);
    CollectRun run = RunCollect({"--once", build.target, build.result});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = fixture::Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_TRUE(fixture::IsPassLine(lines[1])) << lines[1];
    EXPECT_NE(lines[1].find(" copied 0 files, 0 bytes"), std::string::npos) << lines[1];
}

TEST(OutputLevels, VerboseNamesEveryCopiedFileBySourcePathAndSize) {
    TempTree tree;
    const int64_t t = fixture::Now() - 7200;
    BuildTree build(tree, t);
    CollectRun run = RunCollect({"-v", "--once", "--since=@" + std::to_string(t), build.target, build.result});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"  copied /a/b/c/later.txt (16 bytes)", "  copied /a/b/c/d/e/f/deep.txt (9 bytes)",
                             "  copied /top.txt (3 bytes)"}) {
        // Skips the nine characters of "  copied " to put the target in front of the path: "
        // copied /top.txt (3 bytes)" becomes "  copied " + target + "/top.txt (3 bytes)". The
        // order of the lines is not checked.
        std::string expected = "  copied " + build.target + (line + 9);
        EXPECT_NE(run.out.find(expected + "\n"), std::string::npos) << expected << "\n" << run.out;
    }
}

// Runs the same command twice, on a disk too small for the 200 KiB file and then on the same disk
// enlarged. The time is a fixed number of seconds, so the file still counts as new in the second
// run.
TEST(OnceError, ADiskThatFillsUpEndsThePassWithStatusOneAndNoTruncatedCopy) {
    TempTree tree;
    std::string target = tree.Path("build");
    fixture::MakeDir(target);
    fixture::SmallDisk result(tree.Path("small"));
    const int64_t t = fixture::Now() - 100;
    const std::string big(200 * 1024, 'b');
    fixture::WriteFileAt(target + "/big.bin", big, t + 10);

    CollectRun run = RunCollect({"--once", "--since=@" + std::to_string(t), target, result.Path()});
    EXPECT_EQ(run.status, 1);
    std::string destination = result.Path() + "/big.bin";
    EXPECT_EQ(run.err, "quillmere-collect: " + FileErrorText(ENOSPC, destination) + "\n");
    // What it collects, and what its pass did: nothing.
    const std::vector<std::string> lines = fixture::Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_NE(lines[1].find(" copied 0 files, 0 bytes"), std::string::npos) << lines[1];
    // Room for part of the file must not leave that part under the final name, where it could be
    // taken for a whole copy.
    EXPECT_FALSE(fixture::Exists(destination));

    // With room on the disk the same command completes.
    result.Grow();
    run = RunCollect({"--once", "--since=@" + std::to_string(t), target, result.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixture::ReadFile(destination), big);
}

}  // namespace
