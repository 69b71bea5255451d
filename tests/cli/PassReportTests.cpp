// What the command says of a pass, with a stand-in for the collector's
// pass where the real one cannot yet be made to tell it (files a newer file
// of the same name keeps out), in both languages; and the texts' own parts:
// sizes, widths, the system's reasons.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTexts.h"
#include "CollectTrees.h"
#include "CollectWatch.h"
#include "ErrorReasons.h"
#include "Messages.h"
#include "ProgressLine.h"

namespace {

using Lines = std::vector<std::string>;

// Standard output and error of a report, as pipes read back.
class ReportPipes {
public:
    ReportPipes() {
        // Non-blocking, because the write ends stay open while Take reads: on an empty pipe a
        // blocking read would wait forever instead of ending the loop.
        if (pipe2(m_out, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(m_err, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe2");
    }
    ~ReportPipes() {
        // Both ends of both pipes belong to this object, so it has to outlive each Output that
        // writes to them.
        for (int fd : {m_out[0], m_out[1], m_err[0], m_err[1]}) close(fd);
    }
    int OutFd() const { return m_out[1]; }
    int ErrFd() const { return m_err[1]; }
    // Reading empties the pipe: a call returns just the lines written since the call before it,
    // which lets a test check one pass after another.
    Lines Out() { return Take(m_out[0]); }
    Lines Err() { return Take(m_err[0]); }

private:
    // Collects what the pipe holds until read returns -1 for an empty pipe, then splits it into
    // lines.
    static Lines Take(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        // Puts TIME in place of a stamp such as '2026-12-16 09:31:02', so that expected lines can
        // be written as constants. Being static, the pattern is compiled once.
        static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
        return fixture::Lines(std::regex_replace(text, time, "TIME"));
    }
    // As pipe2 fills them, index 0 is the read end and index 1 the write end.
    int m_out[2];
    int m_err[2];
};

// A pass that copies /t/new/a.txt and tells that it keeps out the files of
// that name in the older directories, as the collector will.
class StandInWatch : public CollectWatch {
public:
    using CollectWatch::CollectWatch;
    // To be replaced before the pass runs; an empty list makes a pass that keeps nothing out.
    std::vector<std::string> keptOut = {"/t/old/a.txt", "/t/older/a.txt"};

    // Ignores the request and touches no file. It tells progress of the listing, the one copy and
    // then the files kept out, and returns an outcome whose copied, bytes and notKept agree with
    // those calls. The listed count stays 3 whatever keptOut holds. The progress pointer must not
    // be null.
    PassOutcome RunPass(const PassRequest&, PassProgress* progress) override {
        PassOutcome outcome;
        progress->OnListed(3, 30);
        progress->OnFileStarted("/t/new/a.txt");
        progress->OnBytesCopied(10);
        progress->OnFileCopied("/t/new/a.txt", "a.txt", 10);
        for (const std::string& path : keptOut) progress->OnNotKept("/t/new/a.txt", path);
        outcome.listed = 3;
        outcome.copied = 1;
        outcome.bytes = 10;
        outcome.notKept = static_cast<int>(keptOut.size());
        return outcome;
    }
};

// Each case in the language it names; English again after it.
class Report : public testing::Test {
protected:
    // Runs even when an assertion ends a test early, so a Japanese case cannot change the language
    // of the tests after it.
    ~Report() override { SpeakEnglish(); }
    static void SpeakJapanese() {
        // Comparing the returned language makes the test fail here if Japanese could not be
        // chosen, rather than at some later text. The assertion leaves this function alone; the
        // calling test goes on.
        ASSERT_EQ(UseMessagesIn(Language::japanese, QM_TEST_LOCALE_DIR), Language::japanese);
    }
    static void SpeakEnglish() {
        UseMessagesIn(Language::english, QM_TEST_LOCALE_DIR);
        // The environment and the locale belong to the whole process, so both are put back along
        // with the language.
        unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, "C");
    }
    // The lines of one pass of the stand-in at level.
    Lines PassAt(OutputLevel level, std::vector<std::string> keptOut) {
        // Everything but the pipes is new for each call, so no pass is influenced by what an
        // earlier report has said. The watch refers to stop and report, and so is declared after
        // them and destroyed before them.
        StopSignals stop;
        Output out(pipes.OutFd()), err(pipes.ErrFd());
        PassReport report(level, stop, out, err, -1);
        StandInWatch watch(0, stop, report);
        watch.keptOut = std::move(keptOut);
        watch.RunPassNow();
        // Checked here for all callers: files kept out by a newer one are no errors, at whatever
        // level.
        EXPECT_EQ(pipes.Err(), Lines{});
        return pipes.Out();
    }

    ReportPipes pipes;
};

TEST_F(Report, NamesTheFilesANewerOneOfTheirNameKeptOutWithVerboseAndCountsThemInThePassLine) {
    const std::vector<std::string> two = {"/t/old/a.txt", "/t/older/a.txt"};
    EXPECT_EQ(PassAt(OutputLevel::verbose, two),
              (Lines{"  copied /t/new/a.txt (10 bytes)",
                     "  not collected /t/old/a.txt: the newer /t/new/a.txt has the same name",
                     "  not collected /t/older/a.txt: the newer /t/new/a.txt has the same name",
                     "TIME copied 1 file, 10 bytes, 2 not collected: newer files have the same names"}));
    // Without verbose the pass line alone remains. Its wording follows the number: two files
    // 'have' the name, one file 'has' it, and with none the clause is dropped.
    EXPECT_EQ(PassAt(OutputLevel::normal, two),
              Lines{"TIME copied 1 file, 10 bytes, 2 not collected: newer files have the same names"});
    EXPECT_EQ(PassAt(OutputLevel::normal, {"/t/old/a.txt"}),
              Lines{"TIME copied 1 file, 10 bytes, 1 not collected: a newer file has the same name"});
    EXPECT_EQ(PassAt(OutputLevel::normal, {}), Lines{"TIME copied 1 file, 10 bytes"});
    EXPECT_EQ(PassAt(OutputLevel::quiet, two), Lines{});
    // Every line one a pass line as the process tests read them.
    EXPECT_TRUE(
        fixture::IsPassLine("2026-12-16 09:31:02 copied 1 file, 10 bytes, 2 not collected: newer files have "
                            "the same names"));

    // The same process changes language between two passes, so the texts must be looked up when
    // they are said.
    SpeakJapanese();
    EXPECT_EQ(
        PassAt(OutputLevel::verbose, two),
        (Lines{"  /t/new/a.txt をｺﾋﾟｰしました (10 ﾊﾞｲﾄ)",
               "  /t/old/a.txt はｺﾋﾟｰしません: 同じ名前の /t/new/a.txt のほうが新しいため",
               "  /t/older/a.txt はｺﾋﾟｰしません: 同じ名前の /t/new/a.txt のほうが新しいため",
               "TIME 1 個のﾌｧｲﾙ (10 ﾊﾞｲﾄ) をｺﾋﾟｰしました、同じ名前のより新しいﾌｧｲﾙがあるため 2 個はｺﾋﾟｰしません"}));
}

TEST_F(Report, SaysAPassThatCopiedNothingOnlyForOnceAndARefusalOnceNamingTheDirectories) {
    StopSignals stop;
    Output out(pipes.OutFd()), err(pipes.ErrFd());
    // One report serves all the passes below, because it has to remember that a refusal was
    // already told.
    PassReport report(OutputLevel::normal, stop, out, err, -1);
    report.SetDirectories("/srv/data", "/srv/data/out");
    PassOutcome none, stopped, refused, link;
    stopped.ending = PassOutcome::stopped;
    // Two files but one byte, so each number must choose its own singular or plural.
    stopped.copied = 2;
    stopped.bytes = 1;
    refused.ending = PassOutcome::resultRefused;
    // Both refusals have the same ending; the refusal field selects the text. Left at its default,
    // as in 'refused', it gives the text about the watched tree.
    link.ending = PassOutcome::resultRefused;
    link.refusal = PassOutcome::throughLink;
    const std::string inTree =
        "quillmere-collect: A directory inside the watched tree cannot be chosen: RESULT "
        "'/srv/data/out' lies in the tree of TARGET '/srv/data'.";
    const std::string throughLink =
        "quillmere-collect: The result directory's path leads through a link made after it was chosen: the link is "
        "not followed (RESULT '/srv/data/out').";
    // The order matters, as the entries are successive passes of one report: the second refusal is
    // silent because the first was told, and after a usable pass a refusal is told again.
    const struct {
        const char* what;
        PassOutcome outcome;
        bool everyPass;
        Lines out, err;
    } passes[] = {
        {"nothing copied", none, false, {}, {}},
        {"nothing copied by --once", none, true, {"TIME copied 0 files, 0 bytes"}, {}},
        {"stopped", stopped, false, {"TIME copied 2 files, 1 byte, stopped"}, {}},
        {"refused", refused, false, {}, {inTree}},
        {"refused again", refused, false, {}, {}},
        {"usable again", none, false, {}, {}},
        {"refused for a link", link, false, {}, {throughLink}},
    };
    for (const auto& p : passes) {
        // Set before each pass, since the report would otherwise keep the value of the pass
        // before.
        report.SayEveryPass(p.everyPass);
        report.BeginPass(0);
        report.EndPass(p.outcome);
        EXPECT_EQ(pipes.Out(), p.out) << p.what;
        EXPECT_EQ(pipes.Err(), p.err) << p.what;
    }
}

// What could not be read is named on standard error, each as often as the
// pass tells it anew, and counted in the pass line; the totals count every
// file a pass left out.
TEST_F(Report, NamesWhatCouldNotBeReadOnceAndCountsItAmongTheFilesNotCollected) {
    PassOutcome outcome;
    outcome.copied = 1;
    outcome.bytes = 5;
    outcome.notKept = 1;
    // The last field marks a file already told. Such a file is neither named nor counted in the
    // pass line, so these three entries give '2 not collected' and two lines on standard error.
    outcome.unreadable = {{PassError::file, EACCES, "/t/b/dup.txt", false},
                          {PassError::file, EACCES, "/t/shut", false},
                          {PassError::file, EACCES, "/t/told-before.txt", true}};
    // Takes outcome by reference, so changes made between calls show in the next pass, and builds
    // a new report each time, so the same file is named again.
    auto pass = [&] {
        StopSignals stop;
        Output out(pipes.OutFd()), err(pipes.ErrFd());
        PassReport report(OutputLevel::normal, stop, out, err, -1);
        report.BeginPass(0);
        report.EndPass(outcome);
    };
    pass();
    // The two reasons keep separate counts, 1 and 2, and are not added up to 3.
    EXPECT_EQ(pipes.Out(), Lines{"TIME copied 1 file, 5 bytes, 1 not collected: a newer file has the same name, 2 not "
                                 "collected: they could not be read"});
    EXPECT_EQ(pipes.Err(), (Lines{"quillmere-collect: Access to '/t/b/dup.txt' was denied (Permission denied).",
                                  "quillmere-collect: Access to '/t/shut' was denied (Permission denied)."}));
    // Leaves one unreadable file and none kept out: the first clause disappears and the second
    // turns to the singular.
    outcome.notKept = 0;
    outcome.unreadable.resize(1);
    pass();
    EXPECT_EQ(pipes.Out(), Lines{"TIME copied 1 file, 5 bytes, 1 not collected: it could not be read"});
    EXPECT_EQ(pipes.Err(), Lines{"quillmere-collect: Access to '/t/b/dup.txt' was denied (Permission denied)."});
    RunTotals totals;
    totals.passes = 2;
    totals.copied = 2;
    totals.bytes = 10;
    EXPECT_EQ(TotalsText(totals), "Stopped after 2 passes: copied 2 files, 10 bytes in all");
    // The totals give one number without reasons, and say nothing of it while it is 0, as in the
    // text before.
    totals.notCollected = 4;
    EXPECT_EQ(TotalsText(totals), "Stopped after 2 passes: copied 2 files, 10 bytes in all, 4 not collected");
    EXPECT_TRUE(fixture::IsTotalsLine(TotalsText(totals)));

    SpeakJapanese();
    pass();
    EXPECT_EQ(pipes.Out(), Lines{"TIME 1 個のﾌｧｲﾙ (5 ﾊﾞｲﾄ) をｺﾋﾟｰしました、読み取れないため 1 個はｺﾋﾟｰしません"});
    EXPECT_EQ(TotalsText(totals),
              "停止しました。2 回の収集で合計 2 個のﾌｧｲﾙ (10 ﾊﾞｲﾄ) をｺﾋﾟｰしました、4 個はｺﾋﾟｰしませんでした");
}

// Cut, not rounded: 1535 / 1024 is 1.499 and gives 1.4, and one byte below a MiB gives 1023.9 KiB,
// never 1024.0 KiB. The largest value also shows that taking the tenth must not overflow 64 bits.
TEST(CollectTexts, SizesAreCutToATenthInBinaryUnits) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1535, "1.4 KiB"},
        {1536, "1.5 KiB"},
        {1024 * 1024 - 1, "1023.9 KiB"},
        {5ull << 30, "5.0 GiB"},
        {UINT64_MAX, "15.9 EiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(CollectTexts, WidthsCountWideCharactersTwiceAndCutsKeepCharactersWhole) {
    EXPECT_EQ(DisplayWidth("Copying"), 7u);
    EXPECT_EQ(DisplayWidth("ｺﾋﾟｰ中"), 6u);  // half-width katakana are narrow, 中 is wide
    // The four narrow characters fill 4 columns and 中 needs 2 more. At a width of 5 it does not
    // fit and is dropped whole, leaving 4 columns; at 6 it just fits.
    EXPECT_EQ(CutToWidth("ｺﾋﾟｰ中: 2", 5), "ｺﾋﾟｰ");
    EXPECT_EQ(CutToWidth("ｺﾋﾟｰ中: 2", 6), "ｺﾋﾟｰ中");
    // A text shorter than the width is not padded.
    EXPECT_EQ(CutToWidth("abc", 10), "abc");
}

TEST(CollectTexts, FillPutsValuesInWholeAndLeavesUnknownNames) {
    // The value put in for {a} is itself '{b}' and stays so, although b has a value: inserted text
    // is not searched again, so a file name with braces comes out unchanged.
    EXPECT_EQ(Fill("{a} and {b} {c}", {{"a", "{b}"}, {"b", "x"}}), "{b} and x {c}");
    // Without its closing brace a name is plain text, even if a value of that name is given.
    EXPECT_EQ(Fill("no {end", {{"end", "x"}}), "no {end");
}

TEST(ErrorReasons, AreTheCLibrarysOwnWordsInEnglishAndTranslatedInJapanese) {
    // The table's texts and the rest alike.
    for (int error = 1; error < 134; ++error) {
        // strerrordesc_np gives the untranslated description whatever the locale, and null for a
        // number it does not know; for those the number itself is expected.
        const char* library = strerrordesc_np(error);
        EXPECT_EQ(ErrorReasonText(error), library != nullptr ? library : "System error " + std::to_string(error));
    }
    ASSERT_EQ(UseMessagesIn(Language::japanese, QM_TEST_LOCALE_DIR), Language::japanese);
    EXPECT_EQ(ErrorReasonText(ENOENT), "ﾌｧｲﾙまたはﾃﾞｨﾚｸﾄﾘがありません");
    // An error without a translation of its own gets a general Japanese text with its number, not
    // the English reason.
    EXPECT_EQ(ErrorReasonText(EXDEV), "ｼｽﾃﾑ ｴﾗｰ " + std::to_string(EXDEV));
    // Never an English word in a Japanese line.
    for (int error = 1; error < 134; ++error) {
        const std::string reason = ErrorReasonText(error);
        // The search runs over UTF-8 bytes. Those of Japanese characters all lie above the ASCII
        // range, so just real Latin letters can match.
        EXPECT_FALSE(std::regex_search(reason, std::regex("[A-Za-z]"))) << error << ": " << reason;
    }
    // A plain TEST has no Report destructor to restore English, so it is done here by hand.
    UseMessagesIn(Language::english, QM_TEST_LOCALE_DIR);
    unsetenv("LANGUAGE");
    std::setlocale(LC_MESSAGES, "C");
}

}  // namespace
