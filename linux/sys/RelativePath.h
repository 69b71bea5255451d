// Paths relative to the watched tree's root, "" for the root itself, and
// the paths shown to the user.
#pragma once

#include <string>

// Whether relative is top or lies below it; everything is below the root.
inline bool IsBelowOrAt(const std::string& relative, const std::string& top) {
    return top.empty() || relative == top ||
           (relative.size() > top.size() && relative.compare(0, top.size(), top) == 0 && relative[top.size()] == '/');
}

// directory, one '/', and the rest.
inline std::string Joined(const std::string& directory, const std::string& rest) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    return path + rest;
}
