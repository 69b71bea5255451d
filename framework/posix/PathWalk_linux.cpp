/*
 * Resolves a path with a queue of names still to be looked up and a directory reached so far. A
 * real directory extends the latter, while a link puts the names of its target at the front of the
 * queue. The directory therefore never contains a link, and ".." can be handled by cutting its
 * text. On an error the walk returns the last directory it reached.
 */
#include "PathWalk_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

namespace {

constexpr int kMostLinks = 40;

// The names of path in order; empty names and "." are left out.
std::deque<std::string> NamesOf(const std::string& path) {
    std::deque<std::string> names;
    size_t at = 0;
    // Position size() is still allowed, which gives one last empty name after a trailing slash;
    // slash + 1 then passes the end.
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(at, slash - at);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        at = slash + 1;
    }
    return names;
}

std::string Join(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string ParentOf(const std::string& directory) {
    const size_t slash = directory.rfind('/');
    // "/a/b" gives "/a", while "/a" and "/" both give "/".
    return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

bool ReadLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts a long target without an error, so a full buffer cannot be told from a
    // truncated one.
    if (static_cast<size_t>(n) == buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

}  // namespace

PathWalk WalkPath(const std::string& path,
                  const std::function<void(const std::string& directory, const std::string& name)>& beforeLookup) {
    std::deque<std::string> names = NamesOf(path);
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return {"/", errno};
        std::deque<std::string> above = NamesOf(cwd);
        // The current directory goes through the same walk, so its names are reported to the
        // callback too.
        names.insert(names.begin(), above.begin(), above.end());
    }
    PathWalk walk{"/", 0};
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        // The directory's own parent, which the walk came through already
        // unless a link led here.
        if (name == "..") {
            walk.directory = ParentOf(walk.directory);
            continue;
        }
        // Comes before lstat, so a name that turns out to be missing has been reported as well.
        beforeLookup(walk.directory, name);
        const std::string next = Join(walk.directory, name);
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            walk.error = errno;
            return walk;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string target;
            // The count covers the whole path, which also ends a loop of links: the 41st gives
            // ELOOP.
            if (++links > kMostLinks) {
                walk.error = ELOOP;
                return walk;
            }
            if (!ReadLink(next, target)) {
                walk.error = errno;
                return walk;
            }
            if (target.empty()) {
                walk.error = ENOENT;
                return walk;
            }
            std::deque<std::string> more = NamesOf(target);
            // The target goes ahead of what is left. With /a/l/c and l pointing to ../b, the queue
            // becomes "..", "b", "c" and the walk goes on from /a to /b/c.
            names.insert(names.begin(), more.begin(), more.end());
            // A relative target continues from the directory that holds the link.
            if (target[0] == '/') walk.directory = "/";
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            walk.error = ENOTDIR;
            return walk;
        }
        walk.directory = next;
    }
    return walk;
}
