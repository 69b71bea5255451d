// quillmere-collect refusing what it cannot do: a result inside the watched
// tree, directories that cannot serve, wrong arguments; and --help and
// --version. Each case runs the real command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "DirectoryArguments.h"
#include "QuillmereVersion.h"
#include "TempTree.h"
#include "WatchTexts.h"

namespace {

using fixture::CollectRun;
using fixture::ProcessSetup;
using fixture::RunCollect;
using fixture::TempTree;

// A tree with a target "data", a sibling "database", a directory "outside"
// and a link "alias" to the target.
struct ChoiceTree {
    explicit ChoiceTree(TempTree& tree) : root(tree.Root()) {
        for (const char* d : {"data", "data/out", "database", "outside", "outside/in"}) fixture::MakeDir(tree.Path(d));
        symlink(tree.Path("data").c_str(), tree.Path("alias").c_str());
        fixture::WriteFileAt(tree.Path("data/new.txt"), "new", fixture::Now() + 3600);
        fixture::WriteFileAt(tree.Path("outside/in/new.txt"), "new", fixture::Now() + 3600);
    }
    std::string root;
};

struct RefusalCase {
    const char* target;
    const char* result;
    const char* workingDirectory;  // relative to the tree; "" for the tree itself
    // The two as the refusal names them, resolved: relative to the tree, or
    // "/" for the root.
    const char* shownTarget;
    const char* shownResult;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, AResultInsideTheWatchedTreeIsRefusedWithStatusTwoAndTheText) {
    TempTree tree;
    ChoiceTree choices(tree);
    std::string root, error;
    ASSERT_TRUE(ResolvePath(tree.Root(), root, error)) << error;  // /tmp itself may be a link
    const auto Shown = [&](const std::string& path) { return path == "/" ? path : root + "/" + path; };
    ProcessSetup setup;
    setup.workingDirectory = tree.Path(GetParam().workingDirectory);
    for (bool once : {false, true}) {
        std::vector<std::string> args = {GetParam().target, GetParam().result};
        if (once) args.insert(args.begin(), "--once");
        CollectRun run = RunCollect(args, setup, std::chrono::seconds(20));
        EXPECT_EQ(run.status, 2) << (once ? "--once " : "") << GetParam().result;
        EXPECT_EQ(run.err, std::string("quillmere-collect: ") + ResultInTreeText() + ": RESULT '" +
                               Shown(GetParam().shownResult) + "' lies in the tree of TARGET '" +
                               Shown(GetParam().shownTarget) + "'.\n");
        EXPECT_EQ(run.out, "");
    }
    // Nothing was copied anywhere.
    EXPECT_EQ(fixture::SortedNames(tree.Path("data/out")), std::vector<std::string>{});
    EXPECT_EQ(fixture::SortedNames(tree.Path("data")), (std::vector<std::string>{"new.txt", "out"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals,
                         testing::Values(RefusalCase{"data", "data/out", "", "data", "data/out"},  // inside
                                         RefusalCase{"data", "data", "", "data", "data"},          // the same directory
                                         // inside, not there yet
                                         RefusalCase{"data", "data/not-yet", "", "data", "data/not-yet"},
                                         // relative spellings
                                         RefusalCase{".", "./out", "data", "data", "data/out"},
                                         // through a link
                                         RefusalCase{"data", "alias/out", "", "data", "data/out"},
                                         RefusalCase{"alias", "data/out", "", "data", "data/out"},
                                         // the root holds everything
                                         RefusalCase{"/", "outside", "", "/", "outside"}));

TEST(Choices, ATreeInsideTheResultDirectoryAndASiblingOfTheTreeAreAllowed) {
    TempTree tree;
    ChoiceTree choices(tree);
    CollectRun run = RunCollect({"--once", tree.Path("outside/in"), tree.Path("outside")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixture::ReadFile(tree.Path("outside/new.txt")), "new");
    // A directory whose name merely begins with the tree's is no part of it.
    run = RunCollect({"--once", tree.Path("data"), tree.Path("database")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixture::ReadFile(tree.Path("database/new.txt")), "new");
}

struct UnusableCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the tree's root
    const char* message;            // the part after the quoted path
    bool unprivileged;
};

class UnusableDirectories : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableDirectories, AreNamedWithStatusTwo) {
    TempTree tree;
    fixture::MakeDir(tree.Path("src"));
    fixture::MakeDir(tree.Path("locked"));
    chmod(tree.Path("locked").c_str(), 0700);
    fixture::WriteFile(tree.Path("file"), "x");
    std::vector<std::string> args;
    std::string named;
    for (const std::string& a : GetParam().args) {
        args.push_back(a[0] == '@' ? tree.Root() + a.substr(1) : a);
        if (a[0] == '@' && a != "@/src" && a != "@/out" && named.empty()) named = args.back();
    }
    ProcessSetup setup;
    setup.unprivileged = GetParam().unprivileged;
    if (setup.unprivileged) {
        setup.program = fixture::CopyOfTheCommand(tree.Root());
        setup.workingDirectory = tree.Root();
    }
    CollectRun run = RunCollect(args, setup, std::chrono::seconds(20));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillmere-collect: '" + named + "': " + GetParam().message + "\n");
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableDirectories,
    testing::Values(UnusableCase{"MissingTarget", {"@/gone", "@/out"}, "No such file or directory", false},
                    UnusableCase{"TargetIsAFile", {"@/file", "@/out"}, "Not a directory", false},
                    UnusableCase{"ResultIsAFile", {"@/src", "@/file"}, "Not a directory", false},
                    UnusableCase{"UnreadableTarget", {"@/locked", "@/out"}, "Permission denied", true}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.name); });

// A watch waits for a missing RESULT; --once cannot, and says which of the
// two directories is missing and what it needs, in the spelling given.
TEST(Choices, OnceWithAMissingResultSaysItIsTheResultAndThatOnceNeedsIt) {
    TempTree tree;
    fixture::MakeDir(tree.Path("src"));
    fixture::WriteFile(tree.Path("src/new.txt"), "new");
    ProcessSetup setup;
    setup.workingDirectory = tree.Root();
    CollectRun run = RunCollect({"--once", "src", "missing/"}, setup);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "quillmere-collect: RESULT 'missing/', the result directory, does not exist: --once copies into a "
              "directory that exists and waits for none (a watch without --once waits for it)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fixture::Exists(tree.Path("missing")));
    // A missing TARGET is still named as the system says it.
    run = RunCollect({"--once", "gone", "src"}, setup);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillmere-collect: 'gone': No such file or directory\n");
}

TEST(Arguments, AWrongOneIsNamedWithStatusTwoAndAPointerToHelp) {
    TempTree tree;
    fixture::MakeDir(tree.Path("src"));
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {tree.Path("src")},
        {"--fast", tree.Path("src"), tree.Path("out")},
        {"--since", "half past nine", tree.Path("src"), tree.Path("out")},
        {"-q", "-v", tree.Path("src"), tree.Path("out")}};
    for (const auto& args : wrong) {
        CollectRun run = RunCollect(args);
        EXPECT_EQ(run.status, 2);
        std::vector<std::string> lines = fixture::Lines(run.err);
        ASSERT_EQ(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines[0].rfind("quillmere-collect: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "Try 'quillmere-collect --help' for more information.");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fixture::Exists(tree.Path("out")));
}

TEST(Arguments, HelpAndVersionGoToStandardOutput) {
    CollectRun help = RunCollect({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quillmere-collect [OPTION]... TARGET RESULT\n", 0), 0u) << help.out;
    for (const char* option : {"--since WHEN", "--poll SECONDS", "--once", "--json", "--exclude PATTERN", "--verbose",
                               "--quiet", "Exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");

    CollectRun version = RunCollect({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(fixture::Lines(version.out).at(0), std::string("quillmere-collect (Quillmere) ") + QM_VERSION_TEXT);
    EXPECT_EQ(std::string(QM_VERSION_TEXT), "1.0.0.1");
    EXPECT_EQ(version.err, "");
}

}  // namespace
