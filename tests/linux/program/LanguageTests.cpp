// The Linux programs' language: which locale speaks which, and every text
// in both languages, the Japanese ones byte for byte the program's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "AppTexts.h"
#include "FileErrorTexts.h"
#include "Language.h"
#include "WatchTexts.h"

namespace {

// Drives the choice of language from locale values, then the texts made once a language is set.
// The first test hands the three locale values straight to the function as arguments, so the
// environment the tests run in plays no part. The others share a fixture that switches the
// program's language before each text is made and puts the earlier one back at the end. Texts are
// therefore passed as callables, not as finished strings.
TEST(Language, TheFirstLocaleSetForMessagesChoosesIt) {
    struct Case {
        const char *lcAll, *lcMessages, *lang;
        Language expected;
    };
    // Null and empty both count as not set: {"", "ja_JP.UTF-8", "en_US.UTF-8"} passes over the
    // first value and gets Japanese from the second. A value that is set decides even when it is
    // "C", whatever follows it. "jam_JM.UTF-8" begins with "ja" yet expects English, so comparing
    // the first two letters is not enough.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Language::english},
        {"", "", "", Language::english},
        {"C", nullptr, "ja_JP.UTF-8", Language::english},
        {"POSIX", nullptr, nullptr, Language::english},
        {nullptr, nullptr, "ja_JP.UTF-8", Language::japanese},
        {nullptr, nullptr, "ja_JP.eucJP", Language::japanese},
        {nullptr, nullptr, "ja", Language::japanese},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", Language::japanese},
        {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, Language::english},
        {"ja_JP@x", nullptr, nullptr, Language::japanese},
        {nullptr, nullptr, "jam_JM.UTF-8", Language::english},
        {nullptr, "de_DE.UTF-8", nullptr, Language::english},
    };
    // A dash marks a null in the failure message, to tell it from an empty value, which prints as
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
}

// Control characters, line breaks and tabs among them, count as not plain, and so does an empty
// text: an English text that came out empty fails its check.
bool IsPlainAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return false;
    return !text.empty();
}

class TextsInBothLanguages : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the language set last does not reach later tests.
    ~TextsInBothLanguages() override { SetProgramLanguage(m_before); }
    // The language must be set before the text is made, and it stays set after the return.
    std::string In(Language language, const std::function<std::string()>& text) {
        SetProgramLanguage(language);
        return text();
    }
    // Read while the fixture is constructed, before a test body can call In.
    Language m_before = ProgramLanguage();
};

TEST_F(TextsInBothLanguages, JapaneseIsTheProgramsOwnAndEnglishSaysItInPlainText) {
    const std::vector<BlindPart> parts = {{"/mnt/share", "share", "fuse.bindfs"}};
    // Must outlive the cases below, whose callables hold it by reference.
    struct Case {
        const char* what;
        std::function<std::string()> text;
        const char* japanese;  // exactly, or nullptr when only its being Japanese is known
    };
    const Case cases[] = {
        {"result refusal", ResultInTreeText, QM_TEXT_RESULT_REFUSAL},
        {"target refusal", TargetHoldsResultText, QM_TEXT_TARGET_REFUSAL},
        {"result through a link", [] { return ResultRefusalText(PassOutcome::throughLink); }, nullptr},
        {"memory", MemoryText, "ﾒﾓﾘが不足しています。"},
        {"polled part", [&] { return PollingText(parts, 2, false); }, nullptr},
        {"polled tree", [&] { return PollingText({}, 5, true); }, nullptr},
        {"watch limit", [] { return LimitText(WatchLimit::watches, ENOSPC, 1); }, nullptr},
        {"instance limit", [] { return LimitText(WatchLimit::instances, EMFILE, 5); }, nullptr},
    };
    for (const Case& c : cases) {
        const std::string japanese = In(Language::japanese, c.text), english = In(Language::english, c.text);
        if (c.japanese) {
            EXPECT_EQ(japanese, c.japanese) << c.what;
        }
        EXPECT_FALSE(IsPlainAscii(japanese)) << c.what << ": " << japanese;
        EXPECT_TRUE(IsPlainAscii(english)) << c.what << ": " << english;
    }
    EXPECT_EQ(In(Language::japanese, [] { return ResultRefusalText(PassOutcome::inTree); }), QM_TEXT_RESULT_REFUSAL);
}

// Each error number comes under one cause, whose text both languages have.
TEST_F(TextsInBothLanguages, EveryFileErrorNamesItsFileInBoth) {
    // Two errors may share a Japanese text, as ENOSPC and EDQUOT do; only the English reason tells
    // them apart.
    struct Case {
        int error;
        const char* japanese;  // the program's text for its cause
        const char* reason;    // the system's own words, in English
    };
    const Case cases[] = {
        {ENOSPC, kFileErrorTexts[13], "No space left on device"},  {EDQUOT, kFileErrorTexts[13], "Disk quota exceeded"},
        {EACCES, kFileErrorTexts[5], "Permission denied"},         {EROFS, kFileErrorTexts[5], "Read-only file system"},
        {EIO, kFileErrorTexts[10], "Input/output error"},          {EMFILE, kFileErrorTexts[4], "Too many open files"},
        {ENOENT, kFileErrorTexts[2], "No such file or directory"}, {EINVAL, kFileErrorTexts[1], "Invalid argument"},
    };
    for (const Case& c : cases) {
        std::string expected = c.japanese;
        // A text without the placeholder makes replace throw, which fails the test.
        expected.replace(expected.find("%1"), 2, "/r/a.txt");
        EXPECT_EQ(In(Language::japanese, [&] { return FileErrorText(c.error, "/r/a.txt"); }), expected) << c.reason;
        const std::string english = In(Language::english, [&] { return FileErrorText(c.error, "/r/a.txt"); });
        EXPECT_TRUE(IsPlainAscii(english)) << english;
        EXPECT_NE(english.find("'/r/a.txt'"), std::string::npos) << english;
        EXPECT_NE(english.find(std::string("(") + c.reason + ")"), std::string::npos) << english;
    }
    // With an empty path, a phrase for an unnamed file takes the place of the quoted name.
    EXPECT_EQ(In(Language::japanese, [] { return FileErrorText(EACCES, ""); }),
              "無題のﾌｧｲﾙ へのｱｸｾｽは拒否されました。");
    EXPECT_EQ(In(Language::english, [] { return FileErrorText(ENOENT, ""); }),
              "An unnamed file was not found (No such file or directory).");
}

}  // namespace
