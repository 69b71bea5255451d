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

TEST(PrintableText, EscapesEverythingThatIsNotPrintableTextOneWayAndPassesPrintableUtf8) {
    const struct {
        std::string given, expected;
    } cases[] = {
        // Printable text, ASCII, Japanese (half-width katakana too) and
        // beyond the BMP, passes.
        {"plain name.txt", "plain name.txt"},
        {"監視ﾌｧｲﾙ.txt", "監視ﾌｧｲﾙ.txt"},
        {"\xf0\x9f\x98\x80 caf\xc3\xa9 \xef\xbf\xbd", "\xf0\x9f\x98\x80 caf\xc3\xa9 \xef\xbf\xbd"},
        // C0 controls, DEL and the backslash itself.
        {"two\nlines", "two\\nlines"},
        {"tab\there", "tab\\there"},
        {"esc\x1b[31mred", "esc\\x1b[31mred"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0!", 5), "nul\\x00!"},
        {"del\x7f", "del\\x7f"},
        // C1 controls, by their code point.
        {"csi\xc2\x9b" "31m", "csi\\u009b31m"},
        {"nel\xc2\x85", "nel\\u0085"},
        {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
        // Bytes that are no UTF-8, each on its own; the text after them is kept.
        {"bad\xff", "bad\\xff"},
        {"\x80" "cont", "\\x80cont"},
        {"cut\xe7\x9b", "cut\\xe7\\x9b"},
        {"cut\xe7\x9b" "x", "cut\\xe7\\x9bx"},
        {"\xe7\x9b\xe7\x9b\xa3", "\\xe7\\x9b\xe7\x9b\xa3"},  // a broken 監 before a whole one
        {"over\xc0\xaf", "over\\xc0\\xaf"},                    // overlong '/'
        {"over\xe0\x80\xaf", "over\\xe0\\x80\\xaf"},
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},               // a surrogate
        {"big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"},       // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
        // Bidirectional controls.
        {"\xe2\x80\xae" "txt.exe", "\\u202etxt.exe"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
        // Line and paragraph separators, and invisible format characters.
        {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\u2028ps\\u2029"},
        {"zw\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d", "zw\\u200b\\u200c\\u200d"},
        {"\xef\xbb\xbf" "bom", "\\ufeffbom"},
        {"soft\xc2\xad" "hyphen", "soft\\u00adhyphen"},
        {"wj\xe2\x81\xa0", "wj\\u2060"},
        {"tag\xf3\xa0\x81\x81", "tag\\U000e0041"},
        {"non\xef\xbf\xbe", "non\\ufffe"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.given), c.expected) << c.expected;
    // What comes out holds nothing left to escape: escaped once more, only
    // its backslashes double.
    for (const auto& c : cases) {
        const std::string once = PrintableText(c.given);
        std::string doubled;
        for (char ch : once) doubled += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        EXPECT_EQ(PrintableText(once), doubled) << c.expected;
    }
}

}  // namespace
