// The choice rules compare paths byte for byte, as the folder picker hands
// them over: absolute and in one spelling. A command line gives relative
// paths, links and dots, so both are resolved first; otherwise "." and
// "./out" would pass the rule and the copies would land inside the watched
// tree, or a link would hide that the result lies inside it.
#include "DirectoryArguments.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "PrintableText.h"

namespace {

std::string Quoted(const std::string& path) { return "'" + PrintableText(path) + "'"; }

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

std::string ParentOf(const std::string& resolvedDirectory) {
    size_t slash = resolvedDirectory.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : resolvedDirectory.substr(0, slash);
}

std::string Append(const std::string& directory, const std::string& name) {
    if (name.empty() || name == ".") return directory;
    if (name == "..") return ParentOf(directory);
    return directory == "/" ? "/" + name : directory + "/" + name;
}

}  // namespace

bool ResolvePath(const std::string& path, std::string& resolved, std::string& error) {
    std::string absolute = Absolute(path);
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    char* real = realpath(absolute.c_str(), nullptr);
    if (real != nullptr) {
        resolved = real;
        std::free(real);
        return true;
    }
    if (errno != ENOENT || absolute == "/") {
        error = Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    // What does not exist yet cannot be a link: resolve the rest and append.
    size_t slash = absolute.find_last_of('/');
    std::string parent = slash == 0 ? "/" : absolute.substr(0, slash);
    std::string resolvedParent;
    if (!ResolvePath(parent, resolvedParent, error)) return false;
    resolved = Append(resolvedParent, absolute.substr(slash + 1));
    return true;
}

bool ResolveTarget(const std::string& target, std::string& resolved, std::string& error) {
    if (!IsExistingDirectory(target, error)) return false;
    // A tree that cannot be read would be watched and scanned as empty, so
    // nothing would ever be collected, without a word.
    DIR* directory = opendir(target.c_str());
    if (directory == nullptr) {
        error = Quoted(target) + ": " + std::strerror(errno);
        return false;
    }
    closedir(directory);
    return ResolvePath(target, resolved, error);
}

bool ResolveResult(const std::string& result, std::string& resolved, std::string& error) {
    struct stat st;
    if (stat(result.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = Quoted(result) + ": not a directory";
            return false;
        }
    } else if (errno != ENOENT) {
        error = Quoted(result) + ": " + std::strerror(errno);
        return false;
    }
    return ResolvePath(result, resolved, error);
}

bool IsExistingDirectory(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = Quoted(path) + ": not a directory";
        return false;
    }
    return true;
}
