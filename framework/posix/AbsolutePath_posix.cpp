/*
 * Joins a relative path to the working directory purely as text; links, "." and ".." stay
 * unresolved.
 */
#include "AbsolutePath_posix.h"

#include <unistd.h>

#include <climits>

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::string();
    return path.empty() ? std::string(cwd) : std::string(cwd) + "/" + path;
}
