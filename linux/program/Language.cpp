/*
 * Picks the message language from locale strings and keeps it in one atomic, which
 * SetProgramLanguage writes too. A language set before the first ProgramLanguage call keeps the
 * environment from being read.
 */
#include "Language.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSet(const char* text) { return text != nullptr && *text != '\0'; }

// -1 until the environment has been read.
std::atomic<int> g_language{-1};

}  // namespace

// A bare "ja" passes because strchr also finds the NUL that ends its set, while "jam" fails on its
// 'm'.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
    if (!IsSet(locale)) return Language::english;
    // "ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP@..." but not "jam".
    const bool japanese = std::strncmp(locale, "ja", 2) == 0 && std::strchr("_.@", locale[2]) != nullptr;
    return japanese ? Language::japanese : Language::english;
}

Language ProgramLanguage() {
    int language = g_language.load();
    if (language < 0) {
        language =
            static_cast<int>(LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
        g_language.store(language);
    }
    return static_cast<Language>(language);
}

void SetProgramLanguage(Language language) { g_language.store(static_cast<int>(language)); }
