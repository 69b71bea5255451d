// The command speaks one language at a time, as its locale says: every line
// it writes is Japanese under a Japanese locale (its refusals and file
// errors the program's own texts, byte for byte), English under any other,
// C included, whatever else the environment holds: a LANGUAGE list, a
// Japanese locale that is not installed, a catalogue that is missing.
// --help is English under all.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "AppTexts.h"
#include "CollectProcess.h"
#include "CollectTrees.h"
#include "DirectoryArguments.h"
#include "SmallDisk.h"
#include "TempTree.h"

namespace {

using fixture::CollectProcess;
using fixture::CollectRun;
using fixture::ProcessSetup;
using fixture::RunCollect;
using fixture::TempTree;
using Lines = std::vector<std::string>;

// One environment the whole suite runs under, with the language expected there. The name becomes
// the last part of the test's name, so it must be unique and hold only letters and digits.
struct LocaleCase {
    const char* name;
    // Handed to the command as it stands, through ProcessSetup, by the fixture's constructor.
    std::vector<std::pair<std::string, std::string>> environment;
    // The language the lines must be in, stated by hand rather than worked out from the
    // environment: JapaneseWithoutTheCatalogue has a Japanese locale and false here.
    bool japanese;
    bool withoutCatalogue = false;  // a copy of the command alone, away from its catalogue
};

// Names all four variables, the unused ones as empty strings, so that a case does not depend on
// what the test runner's own shell has set. An empty LC_ALL or LC_MESSAGES counts as not set, and
// the next in the order LC_ALL, LC_MESSAGES, LANG decides: Locale("", "ja_JP.UTF-8") is Japanese
// by LANG, while Locale("C", "ja_JP.UTF-8") is C by LC_ALL.
std::vector<std::pair<std::string, std::string>> Locale(const char* lcAll, const char* lang,
                                                        const char* language = "") {
    return {{"LC_ALL", lcAll}, {"LC_MESSAGES", ""}, {"LANG", lang}, {"LANGUAGE", language}};
}

// Times of day vary from run to run; everything else is compared exactly.
std::string WithoutTimes(const std::string& text) {
    // Matches the full form with seconds only: "2026-12-16 09:30:15 copied 2 files, 7 bytes"
    // becomes "TIME copied 2 files, 7 bytes". A time printed in another form stays in the text and
    // fails the comparison. Static, so the expression is compiled once.
    static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    return std::regex_replace(text, time, "TIME");
}

// Gives each test a fresh tree and a setup holding the case's environment. A test must pass setup
// to RunCollect or CollectProcess, or the command runs without the locale under test.
class CollectLanguage : public ::testing::TestWithParam<LocaleCase> {
protected:
    // Throws on failure because ASSERT macros return from the function and cannot be used in a
    // constructor; googletest reports the exception as a failure of the test.
    CollectLanguage() {
        std::string error;
        if (!ResolvePath(tree.Root(), root, error)) throw std::runtime_error(error);  // /tmp itself may be a link
        setup.environment = GetParam().environment;
        // The copy stands alone in bin, so what the command would look for beside itself is not
        // there. This has to follow ResolvePath, since Path() builds on root.
        if (GetParam().withoutCatalogue) {
            fixture::MakeDir(Path("bin"));
            setup.program = fixture::CopyOfTheCommand(Path("bin"));
        }
    }
    // Built on the resolved root and not on tree.Path(), because these paths also appear in the
    // expected lines, which are compared byte for byte.
    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    // The text of the locale's language.
    std::string Say(const std::string& english, const std::string& japanese) const {
        return GetParam().japanese ? japanese : english;
    }
    // Runs a command that must be refused: status 2, nothing on standard output, and the reasons
    // on standard error, returned line by line. The checks are EXPECT because ASSERT needs a
    // function that returns void; the lines therefore come back even when the status is wrong.
    Lines ErrorLines(const std::vector<std::string>& args) {
        const CollectRun run = RunCollect(args, setup);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        return fixture::Lines(run.err);
    }

    // Declared first and so destroyed last, after the members that hold paths into it.
    TempTree tree;
    std::string root;
    ProcessSetup setup;
};

// Follows a watch through two passes, one that finds no result directory and one that copies, then
// compares both streams whole. The file times lie in the past but after t, so --since takes both
// files: "one" and "four" make the 7 bytes of the expected lines.
TEST_P(CollectLanguage, EveryLineOfAWatchIsInTheLocalesLanguage) {
    const std::string target = Path("src"), result = Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(target + "/sub");
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/a.txt", "one", t + 1);
    fixture::WriteFileAt(target + "/sub/b.txt", "four", t + 2);

    // The result does not exist yet: the first pass, at once for --since,
    // waits for it; its coming is the second, which copies.
    CollectProcess collect({"--since=@" + std::to_string(t), target, result}, setup);
    // The result directory may be made only once the command has settled. Made earlier, it could
    // be there for the first pass, and neither the notice that it is missing nor the count of 2
    // passes would come out as expected below.
    ASSERT_TRUE(collect.WaitUntilIdle()) << collect.Err();
    fixture::MakeDir(result);
    // Two lines are the "Watching" line and the line of the pass that copied. Stopping before the
    // second is there could change the lines and totals compared below. The second function reads
    // more output between the checks; without it collect.Out() would not grow.
    ASSERT_TRUE(fixture::WaitUntil([&] { return fixture::Lines(collect.Out()).size() == 2; },
                                   [&] { collect.ReadOutput(std::chrono::milliseconds(20)); }))
        << collect.Out();
    collect.Signal(SIGINT);
    EXPECT_EQ(collect.WaitForExit(), 0);

    // The parentheses around Lines{...} are needed: the preprocessor does not treat braces as
    // grouping, and would split the macro's arguments at the commas inside.
    EXPECT_EQ(fixture::Lines(WithoutTimes(collect.Out())),
              (Lines{Say("Watching '" + target + "': files written since TIME are copied into '" + result + "'",
                         target + " の監視を始めました: TIME 以降に書かれたﾌｧｲﾙを " + result + " にｺﾋﾟｰします"),
                     Say("TIME copied 2 files, 7 bytes", "TIME 2 個のﾌｧｲﾙ (7 ﾊﾞｲﾄ) をｺﾋﾟｰしました"),
                     Say("Stopped after 2 passes: copied 2 files, 7 bytes in all",
                         "停止しました。2 回の収集で合計 2 個のﾌｧｲﾙ (7 ﾊﾞｲﾄ) をｺﾋﾟｰしました")}));
    // The notice is expected once, although two passes ran, and on standard error, apart from the
    // lines that tell what was collected.
    EXPECT_EQ(
        fixture::Lines(WithoutTimes(collect.Err())),
        (Lines{"quillmere-collect: " +
               Say("RESULT '" + result +
                       "' does not exist yet. Copies begin when it does, with every file written since TIME.",
                   "RESULT の " + result +
                       " はまだありません。作られた時点でｺﾋﾟｰを始め、TIME 以降に書かれたﾌｧｲﾙをすべてｺﾋﾟｰします。")}));
}

// Even so the totals speak of 1 pass, so stopping counts as one, and no pass line of its own is
// expected for it. The case also covers the singular "1 pass" against the "2 passes" of the test
// above, and zero files and bytes.
TEST_P(CollectLanguage, ThePollNoticeAndTheTotalsOfAWatchStoppedAfterItsFirstPass) {
    const std::string target = Path("src"), result = Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    // The first poll is a minute away: the stop comes before any pass.
    CollectProcess collect({"--poll", "60", target, result}, setup);
    ASSERT_TRUE(collect.WaitUntilIdle()) << collect.Err();
    collect.Signal(SIGINT);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(fixture::Lines(WithoutTimes(collect.Out())),
              (Lines{Say("Watching '" + target + "': files written since TIME are copied into '" + result + "'",
                         target + " の監視を始めました: TIME 以降に書かれたﾌｧｲﾙを " + result + " にｺﾋﾟｰします"),
                     Say("Stopped after 1 pass: copied 0 files, 0 bytes in all",
                         "停止しました。1 回の収集で合計 0 個のﾌｧｲﾙ (0 ﾊﾞｲﾄ) をｺﾋﾟｰしました")}));
    // Compared whole, newline included, so the notice of the 60 seconds must be the only thing on
    // standard error.
    EXPECT_EQ(collect.Err(),
              "quillmere-collect: " +
                  Say("The whole tree is checked every 60 seconds, besides the changes the system reports.",
                      "ｼｽﾃﾑが知らせる変更のほかに 監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を 60 秒ごとに調べます。") +
                  "\n");
}

// A single file of one byte brings out the English singulars, "1 file" and "1 byte". With -v the
// file's line stands between the opening line and the pass line.
TEST_P(CollectLanguage, EveryLineOfAVerboseOnceIsInTheLocalesLanguage) {
    const std::string target = Path("src"), result = Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/one.txt", "1", t + 1);
    const CollectRun run = RunCollect({"--once", "-v", "--since=@" + std::to_string(t), target, result}, setup);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        fixture::Lines(WithoutTimes(run.out)),
        (Lines{Say("Collecting the files of '" + target + "' written since TIME into '" + result + "'",
                   target + " で TIME 以降に書かれたﾌｧｲﾙを " + result + " に集めます"),
               Say("  copied " + target + "/one.txt (1 byte)", "  " + target + "/one.txt をｺﾋﾟｰしました (1 ﾊﾞｲﾄ)"),
               Say("TIME copied 1 file, 1 byte", "TIME 1 個のﾌｧｲﾙ (1 ﾊﾞｲﾄ) をｺﾋﾟｰしました")}));
}

// Mistakes in the arguments themselves are followed by the hint about --help; a directory that is
// missing or badly placed is reported without it. Both kinds end with status 2, which ErrorLines
// checks.
TEST_P(CollectLanguage, ArgumentErrorsRefusalsAndDirectoryErrorsAreInTheLocalesLanguage) {
    const std::string target = Path("src");
    fixture::MakeDir(target);
    fixture::MakeDir(target + "/sub");
    // Already in the case's language, so the same variable can stand in both the English and the
    // Japanese lists below; only the list that matches the case is compared.
    const std::string tryHelp = Say("Try 'quillmere-collect --help' for more information.",
                                    "詳しくは 'quillmere-collect --help' を実行してください。");
    // The refusal of a RESULT inside TARGET takes its Japanese opening from
    // QM_TEXT_RESULT_REFUSAL, so that sentence follows the shared text when it changes, while the
    // rest of the line is spelled out here.
    const struct {
        std::vector<std::string> args;
        Lines english, japanese;
    } cases[] = {
        {{"--fast", target, Path("out")},
         {"quillmere-collect: Unknown option '--fast'", tryHelp},
         {"quillmere-collect: ｵﾌﾟｼｮﾝ '--fast' はありません", tryHelp}},
        {{"--since", "noon", target, Path("out")},
         {"quillmere-collect: Invalid time 'noon': expected a local time such as 2026-12-16 09:30, 2026-12-16 "
          "09:30:15 or 09:30, or @SECONDS[.FRACTION]",
          tryHelp},
         {"quillmere-collect: 時刻 'noon' が正しくありません: 2026-12-16 09:30、2026-12-16 09:30:15、09:30 "
          "のような現地時刻か @秒数[.小数] を指定してください",
          tryHelp}},
        {{"--poll=5s", target, Path("out")},
         {"quillmere-collect: Invalid interval '5s' for --poll: expected whole seconds, such as 5, or 0", tryHelp},
         {"quillmere-collect: --poll の間隔 '5s' が正しくありません: 5 や 0 のような整数の秒数を指定してください",
          tryHelp}},
        {{target},
         {"quillmere-collect: Missing RESULT directory", tryHelp},
         {"quillmere-collect: RESULT のﾃﾞｨﾚｸﾄﾘが指定されていません", tryHelp}},
        {{Path("gone"), Path("out")},
         {"quillmere-collect: '" + Path("gone") + "': No such file or directory"},
         {"quillmere-collect: " + Path("gone") + ": ﾌｧｲﾙまたはﾃﾞｨﾚｸﾄﾘがありません"}},
        {{target, target + "/sub"},
         {"quillmere-collect: A directory inside the watched tree cannot be chosen: RESULT '" + target +
          "/sub' lies in the tree of TARGET '" + target + "'."},
         {"quillmere-collect: " + std::string(QM_TEXT_RESULT_REFUSAL) + "。RESULT の " + target + "/sub は TARGET の " +
          target + " のﾂﾘｰの中にあります。"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorLines(c.args), GetParam().japanese ? c.japanese : c.english);
}

// A failure during a pass gives status 1, unlike the 2 of a refused command line. The 200 KiB file
// is meant to be too big for the small disk. The two texts differ in more than words: the English
// one quotes the path and adds the system's own message.
TEST_P(CollectLanguage, AFileErrorIsInTheLocalesLanguage) {
    const std::string target = Path("build");
    fixture::MakeDir(target);
    fixture::SmallDisk result(Path("small"));
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/big.bin", std::string(200 * 1024, 'b'), t + 10);
    const CollectRun run = RunCollect({"--once", "--since=@" + std::to_string(t), target, result.Path()}, setup);
    EXPECT_EQ(run.status, 1);
    const std::string destination = result.Path() + "/big.bin";
    const std::string expected = GetParam().japanese ? destination + " へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。"
                                                     : "The disk ran out of space while accessing '" + destination +
                                                           "' (No space left on device).";
    EXPECT_EQ(run.err, "quillmere-collect: " + expected + "\n");
}

TEST_P(CollectLanguage, HelpIsEnglish) {
    const CollectRun run = RunCollect({"--help"}, setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: quillmere-collect", 0), 0u) << run.out.substr(0, 80);
    // The bytes are read as unsigned char because plain char may be signed: a byte such as 0xE3
    // would then be negative, pass as less than 0x80, and the check could never fail.
    for (unsigned char ch : run.out) ASSERT_LT(ch, 0x80) << "--help holds a byte that is not ASCII";
}

// Each test above runs once for each of these cases. JapaneseNotInstalled writes out its
// environment because Locale() has no place for LOCPATH.
INSTANTIATE_TEST_SUITE_P(
    Locales, CollectLanguage,
    ::testing::Values(LocaleCase{"C", Locale("C", ""), false}, LocaleCase{"POSIX", Locale("POSIX", ""), false},
                      LocaleCase{"English", Locale("en_US.UTF-8", ""), false},
                      // gettext would follow LANGUAGE; the engine's texts
                      // would stay English.
                      LocaleCase{"EnglishWithAJapaneseLanguageList", Locale("en_US.UTF-8", "", "ja"), false},
                      LocaleCase{"CBeforeAJapaneseLang", Locale("C", "ja_JP.UTF-8"), false},
                      LocaleCase{"Japanese", Locale("ja_JP.UTF-8", ""), true},
                      LocaleCase{"JapaneseLang", Locale("", "ja_JP.UTF-8"), true},
                      LocaleCase{"JapaneseWithAnEnglishLanguageList", Locale("ja_JP.UTF-8", "", "en"), true},
                      // Where no locale is installed the C library falls back
                      // to C, under which gettext reads no catalogue.
                      LocaleCase{"JapaneseNotInstalled",
                                 {{"LC_ALL", "ja_JP.UTF-8"},
                                  {"LC_MESSAGES", ""},
                                  {"LANG", ""},
                                  {"LANGUAGE", ""},
                                  {"LOCPATH", "/nonexistent/quillmere-locales"}},
                                 true},
                      // Without its catalogue the command cannot speak
                      // Japanese in its own texts, so it speaks English in
                      // all of them.
                      LocaleCase{"JapaneseWithoutTheCatalogue", Locale("ja_JP.UTF-8", ""), false, true}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

}  // namespace
