// --exclude as the user writes it: a pattern that can match nothing is
// refused with a word, never taken as a rule that leaves nothing out, and
// those taken leave out what they say (the matching itself is the
// collector's: tests/linux/collect/ExclusionsTests.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "CommandLine.h"
#include "Exclusions.h"
#include "TempTree.h"

namespace {

using fixture::CollectRun;
using fixture::RunCollect;
using fixture::TempTree;

TEST(Exclusions, APatternThatCanMatchNothingIsAWrongArgumentThatSaysWhy) {
    using Fault = Exclusions::Fault;
    const struct {
        const char* pattern;
        Fault fault;
    } cases[] = {
        {"", Fault::matchesNothing},      {"/", Fault::matchesNothing},      {"//", Fault::matchesNothing},
        {".", Fault::dotComponent},       {"./", Fault::dotComponent},       {"./.", Fault::dotComponent},
        {"build/.", Fault::dotComponent}, {"build/./", Fault::dotComponent}, {"..", Fault::dotComponent},
        {"../T", Fault::dotComponent},    {"x/../y", Fault::dotComponent},   {"/..", Fault::dotComponent},
        {"a/./b", Fault::dotComponent},   {"./../a", Fault::dotComponent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Exclusions::FaultOf(c.pattern), c.fault) << "'" << c.pattern << "'";
        Exclusions exclusions;
        std::string bad;
        EXPECT_FALSE(exclusions.Add(c.pattern, &bad)) << c.pattern;
        EXPECT_EQ(bad, c.pattern);
        EXPECT_TRUE(exclusions.IsEmpty()) << c.pattern;

        const ParsedCommandLine parsed = ParseCommandLine({"--exclude", c.pattern, "src", "out"}, 0);
        const std::string why = c.fault == Fault::dotComponent ? "no '.' or '..' between slashes" : "can match nothing";
        EXPECT_NE(parsed.error.find("'" + std::string(c.pattern) + "'"), std::string::npos) << parsed.error;
        EXPECT_NE(parsed.error.find(why), std::string::npos) << c.pattern << ": " << parsed.error;
        EXPECT_TRUE(parsed.options.excludes.empty());
    }
    // Those it takes, it keeps in the order given.
    const ParsedCommandLine taken = ParseCommandLine({"--exclude=./build", "--exclude", "a//b", "src", "out"}, 0);
    ASSERT_EQ(taken.error, "");
    EXPECT_EQ(taken.options.excludes, (std::vector<std::string>{"./build", "a//b"}));
}

// As a user meets them: the root's build/ left out by './build', a build/
// deeper kept by '/build', a file named like a directory pattern kept, and a
// pattern that names '..' refused with status 2 before anything is copied.
TEST(Exclusions, TheCommandLeavesOutWhatThePatternsSay) {
    TempTree tree;
    const std::string target = tree.Path("tree"), result = tree.Path("collected");
    for (const char* d : {"", "/build", "/sub", "/sub/build", "/keep"}) fixture::MakeDir(target + d);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/build/top.o", "top", t);
    fixture::WriteFileAt(target + "/sub/build/deep.o", "deep", t);
    fixture::WriteFileAt(target + "/keep/name", "a file called name", t);
    fixture::MakeDir(target + "/keep/dir");
    fixture::MakeDir(target + "/keep/dir/name");
    fixture::WriteFileAt(target + "/keep/dir/name/inside.txt", "inside a directory called name", t);
    const std::string since = "--since=@" + std::to_string(t);

    CollectRun run = RunCollect({"--once", since, "--exclude", "./build", "--exclude", "name/", target, result});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixture::SortedNames(result), (std::vector<std::string>{"deep.o", "name"})) << run.out;
    EXPECT_EQ(fixture::ReadFile(result + "/name"), "a file called name");

    fixture::RemoveTree(result);
    fixture::MakeDir(result);
    run = RunCollect({"--once", since, "--exclude", "/build", target, result});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fixture::SortedNames(result), (std::vector<std::string>{"deep.o", "inside.txt", "name"})) << run.out;

    fixture::RemoveTree(result);
    fixture::MakeDir(result);
    for (const char* pattern : {"../tree/build", "build/."}) {
        run = RunCollect({"--once", since, "--exclude", pattern, target, result});
        EXPECT_EQ(run.status, 2) << pattern;
        EXPECT_NE(
            run.err.find("quillmere-collect: The --exclude pattern '" + std::string(pattern) + "' can match nothing"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(fixture::SortedNames(result).empty());
    }
}

}  // namespace
