// --exclude as the user writes it: a leading './' and slashes in a row mean
// what they mean to a shell, a '/' anchors at the root, a trailing '/' means
// directories, and a pattern that can match nothing is refused with a word,
// never taken as a rule that leaves nothing out.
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

struct Entry {
    const char* path;
    bool isDirectory;
};

TEST(Exclusions, EachPatternLeavesOutWhatItSaysAndNothingElse) {
    const struct {
        const char* pattern;
        std::vector<Entry> excluded, kept;
    } cases[] = {
        // A leading './' is the root, as a leading '/' is.
        {"./build", {{"build", true}, {"build", false}}, {{"sub/build", true}, {"sub/build", false}, {"builds", true}}},
        {"././build/", {{"build", true}}, {{"build", false}, {"sub/build", true}}},
        {"/build", {{"build", true}}, {{"sub/build", true}, {"sub/build", false}, {"a/b/build", true}}},
        // Slashes in a row are one.
        {"a//b", {{"a/b", true}, {"a/b", false}}, {{"a", true}, {"x/a/b", false}, {"b", false}}},
        {"//a///b//", {{"a/b", true}}, {{"a/b", false}}},
        // Without a '/', a bare name anywhere; '*' does not cross a '/'.
        {"build", {{"build", true}, {"sub/build", true}, {"a/b/build", false}}, {{"builds", true}, {"build.o", false}}},
        {"src/*.o", {{"src/a.o", false}}, {{"src/sub/a.o", false}, {"a.o", false}}},
        // A trailing '/' is a directory alone, never a file of the name.
        {"name/", {{"name", true}, {"sub/name", true}}, {{"name", false}, {"sub/name", false}}},
        // Names that begin with a dot are names like any other.
        {".git/", {{".git", true}, {"sub/.git", true}}, {{".gitignore", false}, {".git", false}}},
        {".*", {{".git", true}, {"a/.env", false}}, {{"a.env", false}}},
        {"..?*", {{"..hidden", false}}, {{".x", false}}},
    };
    for (const auto& c : cases) {
        Exclusions exclusions;
        ASSERT_EQ(Exclusions::FaultOf(c.pattern), Exclusions::Fault::none) << c.pattern;
        ASSERT_TRUE(exclusions.Add(c.pattern)) << c.pattern;
        for (const Entry& e : c.excluded)
            EXPECT_TRUE(exclusions.Excludes(e.path, e.isDirectory))
                << c.pattern << " keeps the " << (e.isDirectory ? "directory " : "file ") << e.path;
        for (const Entry& e : c.kept)
            EXPECT_FALSE(exclusions.Excludes(e.path, e.isDirectory))
                << c.pattern << " leaves out the " << (e.isDirectory ? "directory " : "file ") << e.path;
        EXPECT_EQ(exclusions.Given(), std::vector<std::string>{c.pattern}) << "kept as given";
    }
}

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
