#include "Messages.h"

#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kDomain[] = "quillmere-collect";

// The catalogue answers; false: the texts as written.
bool g_translated = false;

bool IsTheCLocale(const char* name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// A locale for messages under which gettext reads catalogues: the
// environment's when it is installed, else C.UTF-8.
bool TakeMessagesLocale() {
    if (!IsTheCLocale(std::setlocale(LC_MESSAGES, ""))) return true;
    return !IsTheCLocale(std::setlocale(LC_MESSAGES, "C.UTF-8"));
}

}  // namespace

Language UseMessagesIn(Language language, const std::string& localeDirectory) {
    g_translated = false;
    if (language == Language::japanese && TakeMessagesLocale()) {
        setenv("LANGUAGE", "ja", 1);
        bindtextdomain(kDomain, localeDirectory.c_str());
        bind_textdomain_codeset(kDomain, "UTF-8");
        // The empty text is the catalogue's header, there whenever the
        // catalogue was found (a variable, so that it is not taken for a
        // text of the catalogue).
        const char* const header = "";
        g_translated = *dgettext(kDomain, header) != '\0';
    }
    if (!g_translated) language = Language::english;
    SetProgramLanguage(language);
    return language;
}

std::string ProgramLocaleDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return QM_LOCALE_FALLBACK;
    std::string directory(path, static_cast<size_t>(length));
    directory.erase(directory.rfind('/') + 1);
    return directory + QM_LOCALE_FROM_BIN;
}

const char* Tr(const char* text) { return g_translated ? dgettext(kDomain, text) : text; }

const char* TrN(const char* one, const char* many, uint64_t count) {
    if (g_translated) return dngettext(kDomain, one, many, static_cast<unsigned long>(count));
    return count == 1 ? one : many;
}

std::string Fill(const std::string& text, std::initializer_list<std::pair<const char*, std::string>> values) {
    std::string filled;
    filled.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        filled.append(text, pos, open - pos);
        const std::string name = text.substr(open + 1, close - open - 1);
        const std::pair<const char*, std::string>* value = nullptr;
        for (const auto& v : values)
            if (name == v.first) value = &v;
        // A value is put in as it is: braces in a path are not looked at.
        if (value != nullptr)
            filled += value->second;
        else
            filled.append(text, open, close - open + 1);
        pos = close + 1;
    }
    filled.append(text, pos, std::string::npos);
    return filled;
}
