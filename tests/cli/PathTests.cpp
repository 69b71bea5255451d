// Arguments made into the absolute paths that the choice rules compare, and
// outside names made safe to print one per line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "DirectoryArguments.h"
#include "PrintableText.h"
#include "TempTree.h"

namespace {

using fixture::TempTree;

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) {
        char old[4096];
        if (getcwd(old, sizeof old) != nullptr) m_old = old;
        if (chdir(path.c_str()) != 0) ADD_FAILURE() << "chdir " << path;
    }
    ~WorkingDirectory() {
        if (chdir(m_old.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }

private:
    std::string m_old;
};

TEST(ResolvePath, GivesOneAbsoluteSpellingForEveryWayOfNamingADirectory) {
    TempTree tree;
    fixture::MakeDir(tree.Path("src"));
    fixture::MakeDir(tree.Path("src/sub"));
    ASSERT_EQ(symlink(tree.Path("src").c_str(), tree.Path("link").c_str()), 0);
    std::string root;
    std::string error;
    ASSERT_TRUE(ResolvePath(tree.Root(), root, error)) << error;  // /tmp itself may be a link
    WorkingDirectory here(tree.Path("src"));

    const struct {
        const char* given;
        std::string expected;
    } cases[] = {
        {".", root + "/src"},
        {"./", root + "/src"},
        {"sub/..", root + "/src"},
        {"sub//", root + "/src/sub"},
        {"../link/sub", root + "/src/sub"},  // a link is followed
        {"new", root + "/src/new"},          // not there yet
        {"new/deeper/", root + "/src/new/deeper"},
        {"../link/new/../other", root + "/src/other"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        std::string resolved;
        EXPECT_TRUE(ResolvePath(c.given, resolved, error)) << c.given << ": " << error;
        EXPECT_EQ(resolved, c.expected) << c.given;
    }
}

TEST(ResolvePath, RefusesAPathThroughAFile) {
    TempTree tree;
    fixture::WriteFile(tree.Path("file"), "x");
    std::string resolved, error;
    EXPECT_FALSE(ResolvePath(tree.Path("file/inside"), resolved, error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

TEST(PrintableText, KeepsEachNameOnOneLineAndPassesUtf8) {
    const struct {
        std::string given, expected;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},    {"監視ﾌｧｲﾙ.txt", "監視ﾌｧｲﾙ.txt"},
        {"two\nlines", "two\\nlines"},           {"tab\there", "tab\\there"},
        {"esc\x1b[31mred", "esc\\x1b[31mred"},   {"back\\slash", "back\\\\slash"},
        {std::string("del\x7f", 4), "del\\x7f"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.given), c.expected) << c.given;
}

}  // namespace
