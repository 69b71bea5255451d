// The Linux programs' language: which locale speaks which, and every text
// in both languages, the Japanese ones byte for byte the program's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "CException.h"
#include "DirectoryRules.h"
#include "Language.h"
#include "PassTexts.h"

namespace {

// The first value that is neither null nor empty decides alone: with {"C", nullptr, "ja_JP.UTF-8"}
// the "C" is set, so the answer is English and the Japanese lang is never consulted.
TEST(Language, TheFirstLocaleSetForMessagesChoosesIt) {
    struct Case {
        const char *lcAll, *lcMessages, *lang;
        Language expected;
    };
    // The rows also fix where the language code ends: "ja", "ja_JP@x" and "ja_JP.eucJP" are
    // Japanese whatever follows the code, while "jam_JM.UTF-8" merely begins with the same two
    // letters and is English.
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
    for (const Case& c : cases)
        EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
}

// Accepts bytes 0x20 to 0x7f only, so a line break fails as well as any byte of a Japanese
// character. An empty text fails too, so an English text that is missing cannot pass for a plain
// one.
bool IsPlainAscii(const CString& text) {
    for (int i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80 || static_cast<unsigned char>(text[i]) < 0x20) return false;
    return !text.IsEmpty();
}

// The language is one setting for the whole process, so the destructor puts back what was set
// before, even when an assertion ends the test early.
class TextsInBothLanguages : public ::testing::Test {
protected:
    ~TextsInBothLanguages() override { SetProgramLanguage(m_before); }
    // Takes a function rather than a finished text because the language must be set before the
    // text is made. The language stays set afterwards.
    CString In(Language language, const std::function<CString()>& text) {
        SetProgramLanguage(language);
        return text();
    }
    // Read while the fixture is constructed, before the test body can change the language through
    // In.
    Language m_before = ProgramLanguage();
};

TEST_F(TextsInBothLanguages, JapaneseIsTheProgramsOwnAndEnglishSaysItInPlainText) {
    const std::vector<BlindPart> parts = {{"/mnt/share", "fuse.bindfs"}};
    struct Case {
        const char* what;
        std::function<CString()> text;
        const char* japanese;  // exactly, or nullptr when only its being Japanese is known
    };
    const Case cases[] = {
        {"result refusal", ResultInTreeText, RESULT_REFUSAL_MESSAGE},
        {"target refusal", TargetHoldsResultText, TARGET_REFUSAL_MESSAGE},
        {"result through a link", [] { return ResultRefusalText(PassOutcome::throughLink); }, nullptr},
        {"memory", MemoryText, "ﾒﾓﾘが不足しています。"},
        {"polled part", [&] { return PollingText(parts, 2, false); }, nullptr},
        {"polled tree", [&] { return PollingText({}, 5, true); }, nullptr},
        {"watch limit", [] { return LimitText(ChangeWatchLimit::watches, ENOSPC); }, nullptr},
        {"instance limit", [] { return LimitText(ChangeWatchLimit::instances, EMFILE); }, nullptr},
    };
    for (const Case& c : cases) {
        // The two are initialised from left to right, so each text is made under its own language.
        const CString japanese = In(Language::japanese, c.text), english = In(Language::english, c.text);
        if (c.japanese) {
            EXPECT_EQ(japanese, c.japanese) << c.what;
        }
        // One byte outside the plain range is enough, so a Japanese text may still hold a path or
        // a number in ASCII.
        EXPECT_FALSE(IsPlainAscii(japanese)) << c.what << ": " << japanese.GetString();
        EXPECT_TRUE(IsPlainAscii(english)) << c.what << ": " << english.GetString();
    }
    EXPECT_EQ(In(Language::japanese, [] { return ResultRefusalText(PassOutcome::inTree); }), RESULT_REFUSAL_MESSAGE);
}

TEST_F(TextsInBothLanguages, EveryFileErrorNamesItsFileInBoth) {
    // Runs one past endOfFile, so a cause beyond the last one tried by name must give a full text
    // too.
    for (int cause = CFileException::none; cause <= CFileException::endOfFile + 1; ++cause) {
        const CString japanese = In(Language::japanese, [&] { return FileErrorText(cause, EIO, "/r/a.txt"); });
        // The expected text comes from the exception itself, given the same three values, so the
        // two cannot drift apart.
        EXPECT_EQ(japanese, CFileException(cause, EIO, "/r/a.txt").GetErrorMessage()) << cause;
        const CString english = In(Language::english, [&] { return FileErrorText(cause, EIO, "/r/a.txt"); });
        EXPECT_TRUE(IsPlainAscii(english)) << english.GetString();
        EXPECT_NE(english.Find("'/r/a.txt'"), -1) << english.GetString();
        EXPECT_NE(english.Find("(Input/output error)"), -1) << english.GetString();
    }
    // Error 0 adds no reason in brackets, and an empty path becomes "an unnamed file", capitalised
    // where it opens the sentence, as the next check shows.
    EXPECT_EQ(In(Language::english, [] { return FileErrorText(CFileException::accessDenied, 0, ""); }),
              "Access to an unnamed file was denied.");
    EXPECT_EQ(In(Language::english, [] { return FileErrorText(CFileException::fileNotFound, ENOENT, ""); }),
              "An unnamed file was not found (No such file or directory).");
}

}  // namespace
