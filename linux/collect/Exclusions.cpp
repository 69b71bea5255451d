/*
 * Reduces each user pattern to one normal form once, when it is added, so that matching a path is
 * a plain run of fnmatch calls that ends at the first hit. FaultOf and Add share that reduction
 * and so agree on what is refused.
 */
#include "Exclusions.h"

#include <fnmatch.h>

Exclusions::Fault Exclusions::Normalise(const std::string& pattern, Pattern& normal) {
    normal = Pattern();
    if (pattern.empty()) return Fault::matchesNothing;
    std::string body = pattern;
    while (!body.empty() && body.back() == '/') {
        normal.directoriesOnly = true;
        body.pop_back();
    }
    // Looked for only after the trailing slashes are gone: "build/" stays a bare-name pattern,
    // while "/build/" becomes the text "build" matched against the path.
    normal.againstPath = body.find('/') != std::string::npos;
    // The names between slashes; slashes in a row part no names.
    std::vector<std::string> names;
    for (size_t from = 0; from < body.size();) {
        size_t slash = body.find('/', from);
        if (slash == std::string::npos) slash = body.size();
        if (slash > from) names.push_back(body.substr(from, slash - from));
        from = slash + 1;
    }
    // "./build" is the root's build, as "/build" is.
    size_t first = 0;
    while (first + 1 < names.size() && names[first] == ".") ++first;
    if (first == names.size()) return Fault::matchesNothing;
    for (size_t i = first; i < names.size(); ++i) {
        if (names[i] == "." || names[i] == "..") return Fault::dotComponent;
        if (i > first) normal.text += '/';
        normal.text += names[i];
    }
    return Fault::none;
}

Exclusions::Fault Exclusions::FaultOf(const std::string& pattern) {
    Pattern normal;
    return Normalise(pattern, normal);
}

bool Exclusions::Add(const std::string& pattern, std::string* bad) {
    Pattern p;
    if (Normalise(pattern, p) != Fault::none) {
        if (bad != nullptr) *bad = pattern;
        return false;
    }
    m_patterns.push_back(std::move(p));
    // The spelling as given is what operator== compares, so "/build" and "./build" differ there
    // though they match alike.
    m_given.push_back(pattern);
    return true;
}

// Tests this one entry, not its parents: with "build" excluded, "build/a.o" is not matched, so a
// caller must not descend into an excluded directory.
bool Exclusions::Excludes(const std::string& relative, bool isDirectory) const {
    const size_t slash = relative.rfind('/');
    const char* name = relative.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    for (const Pattern& p : m_patterns) {
        if (p.directoriesOnly && !isDirectory) continue;
        // Without FNM_PERIOD a '*' also matches a leading dot, as in ".cache".
        const bool matches = p.againstPath ? fnmatch(p.text.c_str(), relative.c_str(), FNM_PATHNAME) == 0
                                           : fnmatch(p.text.c_str(), name, 0) == 0;
        if (matches) return true;
    }
    return false;
}
