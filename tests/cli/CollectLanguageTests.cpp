// The command's language follows its locale: under Japanese its errors are
// the program's own texts, byte for byte; under any other locale, C
// included, English. --help is English under all.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "AppTexts.h"
#include "CollectProcess.h"
#include "CollectTrees.h"
#include "SmallDisk.h"
#include "TempTree.h"

namespace {

using fixture::CollectRun;
using fixture::ProcessSetup;
using fixture::RunCollect;
using fixture::TempTree;

struct LocaleCase {
    const char* lcAll;
    const char* lang;
    bool japanese;
};

class CollectLanguage : public ::testing::TestWithParam<LocaleCase> {
protected:
    ProcessSetup Setup() const {
        ProcessSetup setup;
        setup.environment = {{"LC_ALL", GetParam().lcAll}, {"LC_MESSAGES", ""}, {"LANG", GetParam().lang}};
        return setup;
    }
};

TEST_P(CollectLanguage, ARefusalIsInTheLocalesLanguage) {
    TempTree tree;
    fixture::MakeDir(tree.Path("target"));
    fixture::MakeDir(tree.Path("target/inner"));
    const CollectRun run = RunCollect({"--once", tree.Path("target"), tree.Path("target/inner")}, Setup());
    EXPECT_EQ(run.status, 2);
    const std::string expected = GetParam().japanese ? QM_TEXT_RESULT_REFUSAL
                                                     : "A directory inside the watched tree cannot be chosen";
    EXPECT_EQ(run.err, "quillmere-collect: " + expected + "\n");
}

TEST_P(CollectLanguage, AFileErrorIsInTheLocalesLanguage) {
    TempTree tree;
    const std::string target = tree.Path("build");
    fixture::MakeDir(target);
    fixture::SmallDisk result(tree.Path("small"));
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/big.bin", std::string(200 * 1024, 'b'), t + 10);
    const CollectRun run = RunCollect({"--once", "--since=@" + std::to_string(t), target, result.Path()}, Setup());
    EXPECT_EQ(run.status, 1);
    const std::string destination = result.Path() + "/big.bin";
    const std::string expected =
        GetParam().japanese
            ? destination + " へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。"
            : "The disk ran out of space while accessing '" + destination + "' (No space left on device).";
    EXPECT_EQ(run.err, "quillmere-collect: " + expected + "\n");
}

TEST_P(CollectLanguage, HelpIsEnglish) {
    const CollectRun run = RunCollect({"--help"}, Setup());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: quillmere-collect", 0), 0u) << run.out.substr(0, 80);
    for (unsigned char ch : run.out) ASSERT_LT(ch, 0x80) << "--help holds a byte that is not ASCII";
}

INSTANTIATE_TEST_SUITE_P(Locales, CollectLanguage,
                         ::testing::Values(LocaleCase{"C", "", false}, LocaleCase{"POSIX", "", false},
                                           LocaleCase{"en_US.UTF-8", "", false},
                                           LocaleCase{"ja_JP.UTF-8", "", true},
                                           LocaleCase{"", "ja_JP.UTF-8", true},
                                           LocaleCase{"C", "ja_JP.UTF-8", false}));

}  // namespace
