/*
 * Resolves the longest part of a path that exists and puts the remaining names back on as the
 * recursion returns. The output is written only on success.
 */
#include "ResolvedPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "AbsolutePath_posix.h"

namespace {

std::string ParentOf(const std::string& resolvedDirectory) {
    const size_t slash = resolvedDirectory.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : resolvedDirectory.substr(0, slash);
}

std::string Append(const std::string& directory, const std::string& name) {
    if (name.empty() || name == ".") return directory;
    // The directory is already resolved here, so cutting its last name gives the real parent.
    if (name == "..") return ParentOf(directory);
    return directory == "/" ? "/" + name : directory + "/" + name;
}

}  // namespace

int ResolvePath(const std::string& path, std::string& resolved) {
    std::string absolute = AbsolutePath(path);
    if (absolute.empty()) return errno != 0 ? errno : ENOENT;
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    if (char* real = realpath(absolute.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
        return 0;
    }
    // Only a missing name is retried with the parent; "/" has none, which bounds the recursion.
    if (errno != ENOENT || absolute == "/") return errno;
    const size_t slash = absolute.find_last_of('/');
    std::string resolvedParent;
    // With /a linking to /b and x missing, /a/x/y goes back to /a, then yields /b, /b/x and
    // /b/x/y.
    if (const int error = ResolvePath(slash == 0 ? "/" : absolute.substr(0, slash), resolvedParent)) return error;
    resolved = Append(resolvedParent, absolute.substr(slash + 1));
    return 0;
}
