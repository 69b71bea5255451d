// The parts of the tree a user leaves out, as the collector matches them:
// a leading './' and slashes in a row mean what they mean to a shell, a
// '/' anchors at the root, a trailing '/' means directories, a bare name is
// matched anywhere, and '*', '?' and '[...]' never cross a '/'; and on a
// real tree, nothing below a directory left out counts. (Patterns that can
// match nothing are refused: tests/cli, where the user meets the refusal.)
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CollectorFixture.h"
#include "Exclusions.h"

namespace {

struct Entry {
    const char* path;
    bool isDirectory;
};

TEST(Exclusions, EachPatternLeavesOutWhatItSaysAndNothingElse) {
    const struct {
        std::vector<std::string> patterns;
        std::vector<Entry> excluded, kept;
    } cases[] = {
        // A leading './' is the root, as a leading '/' is.
        {{"./build"},
         {{"build", true}, {"build", false}},
         {{"sub/build", true}, {"sub/build", false}, {"builds", true}}},
        {{"././build/"}, {{"build", true}}, {{"build", false}, {"sub/build", true}}},
        {{"/build"}, {{"build", true}}, {{"sub/build", true}, {"sub/build", false}, {"a/b/build", true}}},
        // Slashes in a row are one.
        {{"a//b"}, {{"a/b", true}, {"a/b", false}}, {{"a", true}, {"x/a/b", false}, {"b", false}}},
        {{"//a///b//"}, {{"a/b", true}}, {{"a/b", false}}},
        // A path is matched whole, from the root.
        {{"b/c"}, {{"b/c", false}}, {{"a/b/c", false}, {"b/c/d", false}, {"b", true}}},
        {{"a/b/"}, {{"a/b", true}}, {{"a/b", false}, {"x/a/b", true}}},
        // Without a '/', a bare name anywhere, never the path it ends.
        {{"build"},
         {{"build", true}, {"sub/build", true}, {"a/b/build", false}},
         {{"builds", true}, {"build.o", false}}},
        {{"a*"}, {{"ab", true}, {"x/ab", false}}, {{"ab/c", false}, {"xa", false}}},
        // '*', '?' and a bracket never match a '/'.
        {{"src/*.o"}, {{"src/a.o", false}}, {{"src/sub/a.o", false}, {"a.o", false}}},
        {{"x/a?b"}, {{"x/a.b", false}}, {{"x/a/b", false}}},
        {{"x/a[!c]b"}, {{"x/a.b", false}}, {{"x/a/b", false}}},
        {{"[ab].txt"}, {{"a.txt", false}, {"d/b.txt", false}}, {{"c.txt", false}, {"ab.txt", false}}},
        // A trailing '/' is a directory alone, never a file of the name.
        {{"name/"}, {{"name", true}, {"sub/name", true}}, {{"name", false}, {"sub/name", false}}},
        {{"name//"}, {{"name", true}}, {{"name", false}}},
        // Names that begin with a dot are names like any other.
        {{".git/"}, {{".git", true}, {"sub/.git", true}}, {{".gitignore", false}, {".git", false}}},
        {{".*"}, {{".git", true}, {"a/.env", false}}, {{"a.env", false}}},
        {{"*rc"}, {{".bashrc", false}}, {{"rc.d", true}}},
        {{"src/*"}, {{"src/.hidden", false}, {"src/x", true}}, {{"src", true}, {"src/x/y", false}}},
        {{"..?*"}, {{"..hidden", false}}, {{".x", false}}},
        // A backslash takes the next character as it is; case counts.
        {{"\\*.o"}, {{"*.o", false}}, {{"a.o", false}}},
        {{"Build"}, {{"Build", true}}, {{"build", true}}},
        // Of several patterns, any one leaves a path out: one for
        // directories alone passes a file on to the next.
        {{"name/", "*.o"}, {{"x.o", false}, {"name", true}}, {{"name", false}, {"x.c", false}}},
        {{"/build", "build.o"}, {{"build", true}, {"sub/build.o", false}}, {{"sub/build", true}}},
    };
    for (const auto& c : cases) {
        const std::string at = c.patterns.front() + (c.patterns.size() > 1 ? " and more" : "");
        Exclusions exclusions;
        for (const std::string& pattern : c.patterns) {
            ASSERT_EQ(Exclusions::FaultOf(pattern), Exclusions::Fault::none) << pattern;
            ASSERT_TRUE(exclusions.Add(pattern)) << pattern;
        }
        EXPECT_FALSE(exclusions.IsEmpty()) << at;
        for (const Entry& e : c.excluded)
            EXPECT_TRUE(exclusions.Excludes(e.path, e.isDirectory))
                << at << " keeps the " << (e.isDirectory ? "directory " : "file ") << e.path;
        for (const Entry& e : c.kept)
            EXPECT_FALSE(exclusions.Excludes(e.path, e.isDirectory))
                << at << " leaves out the " << (e.isDirectory ? "directory " : "file ") << e.path;
        EXPECT_EQ(exclusions.Given(), c.patterns) << "kept as given, in order";
    }
}

// On a real tree: a file left out is not collected, and a directory left
// out hides everything below it, whatever the names there; the names are
// matched as the walk meets them, a file as a file, a directory as one.
TEST(Exclusions, APassCollectsNothingThatIsLeftOutNorAnythingBelowADirectoryLeftOut) {
    const std::vector<std::string> files = {
        "top.o",         "keep.txt",   "obj.o/inside.txt", "build/out.txt", "sub/build/deep.txt",
        "sub/build.txt", "src/a.o",    "src/sub/b.o",      "name",          "dir/name/named.txt",
        ".git/config",   ".gitignore",
    };
    using Names = std::vector<std::string>;
    const struct {
        Names patterns;
        std::set<std::string> leftOut;  // bare names of the files not collected
    } cases[] = {
        {{}, {}},
        // A pattern for files matches directories alike.
        {{"*.o"}, {"top.o", "inside.txt", "a.o", "b.o"}},
        {{"obj.o/"}, {"inside.txt"}},
        {{"build"}, {"out.txt", "deep.txt"}},
        {{"/build"}, {"out.txt"}},
        {{"src/*.o"}, {"a.o"}},
        {{"name/"}, {"named.txt"}},
        {{"src", "*.txt", ".git/"},
         {"a.o", "b.o", "config", "keep.txt", "inside.txt", "out.txt", "deep.txt", "build.txt", "named.txt"}},
    };
    for (const auto& c : cases) {
        fixture::CollectorTree t;
        Names collected;
        for (const std::string& file : files) {
            t.Write(file, file);
            const std::string name = file.substr(file.rfind('/') + 1);
            if (!c.leftOut.count(name)) collected.push_back(name);
        }
        PassRequest request = t.Request();
        for (const std::string& pattern : c.patterns) ASSERT_TRUE(request.exclusions.Add(pattern)) << pattern;
        const PassOutcome outcome = t.collector.Run(request);
        const std::string at = c.patterns.empty() ? "no pattern" : c.patterns.front();
        EXPECT_EQ(outcome.ending, PassOutcome::completed) << at;
        EXPECT_EQ(t.Names(), fixture::Sorted(collected)) << at;
    }
}

}  // namespace
