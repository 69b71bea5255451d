// The command line's own texts through gettext, in the one language the
// program speaks (Language.h). The language is decided once, from the
// environment, before anything is said; gettext is then made to follow that
// decision, so that no line comes out in English while another comes out in
// Japanese:
//  - English is the texts as written: the catalogue is not asked at all, so
//    a LANGUAGE list of the user's cannot make one part of the program
//    Japanese while the engine's texts stay English;
//  - Japanese is the catalogue ja of the domain quillmere-collect. gettext
//    ignores LANGUAGE and every catalogue under the C locale, which is what
//    setlocale leaves when ja_JP.UTF-8 is not installed, so messages are
//    then taken under C.UTF-8, which glibc always has, with LANGUAGE=ja;
//    the catalogue's texts are asked for in UTF-8 whatever the locale's
//    character set, as the engine's texts are written;
//  - where the catalogue cannot be had at all (no such file beside the
//    program, or no locale but C), the whole program speaks English.
// Placeholders are named ("{path}") and filled by Fill, never by printf, so
// that a catalogue can reorder them and no catalogue can make a format
// string of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "Language.h"

// Sets the program's language and, for Japanese, gettext's, with the
// catalogues under localeDirectory (DIRECTORY/ja/LC_MESSAGES/DOMAIN.mo).
// Returns the language in effect: English when Japanese was asked for but
// its catalogue could not be used.
Language UseMessagesIn(Language language, const std::string& localeDirectory);
// Where the catalogues lie for the program as it is installed: beside its
// executable, as the install puts them (../share/locale from its bin).
std::string ProgramLocaleDirectory();

// A text in the program's language.
const char* Tr(const char* text);
// The form of a text that goes with a count.
const char* TrN(const char* one, const char* many, uint64_t count);

// text with each "{name}" replaced by its value; names not given stay.
std::string Fill(const std::string& text, std::initializer_list<std::pair<const char*, std::string>> values);
