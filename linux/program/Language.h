// The language the Linux programs speak: Japanese, the program's own, under
// a Japanese locale, and English under any other, C and POSIX included. The
// locale is read as the C library reads it for messages: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty.
#pragma once

enum class Language { japanese, english };

Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
// The environment's language, read at the first call; SetProgramLanguage
// overrides it.
Language ProgramLanguage();
void SetProgramLanguage(Language language);

// One text in both languages; the Japanese one is the program's text as it
// stands.
struct BilingualText {
    const char* japanese;
    const char* english;

    const char* In(Language language) const { return language == Language::japanese ? japanese : english; }
    const char* Local() const { return In(ProgramLanguage()); }
};
