#include "Exclusions.h"

#include <fnmatch.h>

bool Exclusions::Add(const std::string& pattern, std::string* bad) {
    Pattern p;
    p.text = pattern;
    if (!p.text.empty() && p.text.back() == '/') {
        p.directoriesOnly = true;
        while (!p.text.empty() && p.text.back() == '/') p.text.pop_back();
    }
    p.againstPath = p.text.find('/') != std::string::npos || (!pattern.empty() && pattern[0] == '/');
    while (!p.text.empty() && p.text[0] == '/') p.text.erase(0, 1);
    if (p.text.empty()) {
        if (bad != nullptr) *bad = pattern;
        return false;
    }
    m_patterns.push_back(std::move(p));
    m_given.push_back(pattern);
    return true;
}

bool Exclusions::Excludes(const std::string& relative, bool isDirectory) const {
    const size_t slash = relative.rfind('/');
    const char* name = relative.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    for (const Pattern& p : m_patterns) {
        if (p.directoriesOnly && !isDirectory) continue;
        const bool matches = p.againstPath ? fnmatch(p.text.c_str(), relative.c_str(), FNM_PATHNAME) == 0
                                           : fnmatch(p.text.c_str(), name, 0) == 0;
        if (matches) return true;
    }
    return false;
}
