/*
 * Opens and resolves paths in two styles: ResolvePath and WalkPath work on spellings and return
 * strings, while OpenPath and OpenBeneath return descriptors. A link-free open goes from OpenPath,
 * which holds "/" open, to OpenBeneath, which asks the kernel for the whole lookup at once or
 * falls back to WalkBeneath. That choice is the only state shared between calls. WalkPath keeps a
 * queue of names still to look up and splices link targets into its front. Error numbers travel
 * through errno, so each is read before another call can change it.
 */
#include "PathLookup.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

// Whether openat2 serves here (Linux 5.6 and later, and no seccomp filter
// that denies it), learnt at the first call.
std::atomic<int> g_openat2{-1};

// The same walk by hand: one directory at a time, each opened with
// O_NOFOLLOW, no "." or "..".
int WalkBeneath(int at, const std::string& path, int flags, UniqueFd& fd) {
    // Owns the directory reached so far; at belongs to the caller and is never closed here.
    UniqueFd held;
    size_t begin = 0;
    for (;;) {
        const size_t slash = path.find('/', begin);
        const std::string name = path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        // An empty name comes from a leading, doubled or trailing slash, so "a//b" and "a/" are
        // refused just as ".." is.
        if (name.empty() || name == "." || name == "..") return EXDEV;
        const bool last = slash == std::string::npos;
        const int from = held.IsOpen() ? held.Get() : at;
        // Directories on the way are opened with O_PATH, which needs search permission but no read
        // permission. Only the last name gets the caller's flags.
        const int next = openat(from, name.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return errno;
        // Closes the previous directory, which had to stay open until openat had used it.
        held.Reset(next);
        if (last) {
            fd = std::move(held);
            return 0;
        }
        begin = slash + 1;
    }
}

std::string ParentOf(const std::string& resolvedDirectory) {
    const size_t slash = resolvedDirectory.find_last_of('/');
    // Purely textual, which is right only for a spelling without links: "/a/b" gives "/a", and
    // both "/a" and "/" give "/".
    return slash == 0 || slash == std::string::npos ? "/" : resolvedDirectory.substr(0, slash);
}

std::string Append(const std::string& directory, const std::string& name) {
    if (name.empty() || name == ".") return directory;
    if (name == "..") return ParentOf(directory);
    return directory == "/" ? "/" + name : directory + "/" + name;
}

constexpr int kMostLinks = 40;

// The names of path in order; empty names and "." are left out.
std::deque<std::string> NamesOf(const std::string& path) {
    std::deque<std::string> names;
    size_t at = 0;
    // The bound includes size() so that an empty path or a trailing slash ends on one empty name,
    // which is dropped: "/a//b/" gives a, b. A ".." is kept for the caller to handle.
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(at, slash - at);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        at = slash + 1;
    }
    return names;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

bool ReadLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts a long target short without an error, so a full buffer may be a truncated one.
    // errno is set because the caller reads the reason from there.
    if (static_cast<size_t>(n) == buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

}  // namespace

// Only joins text: links, "." and ".." stay in the result.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::string();
    return path.empty() ? std::string(cwd) : std::string(cwd) + "/" + path;
}

int ResolvePath(const std::string& path, std::string& resolved) {
    std::string absolute = AbsolutePath(path);
    if (absolute.empty()) return errno != 0 ? errno : ENOENT;
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    if (char* real = realpath(absolute.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
        return 0;
    }
    // Only a missing name is worth retrying from the parent; "/" has none, which also ends the
    // recursion.
    if (errno != ENOENT || absolute == "/") return errno;
    const size_t slash = absolute.find_last_of('/');
    std::string resolvedParent;
    // With only /a existing, "/a/new/x" recurses to "/a/new" and then "/a", which resolves; "new"
    // and "x" are appended on the way back.
    if (const int error = ResolvePath(slash == 0 ? "/" : absolute.substr(0, slash), resolvedParent)) return error;
    resolved = Append(resolvedParent, absolute.substr(slash + 1));
    return 0;
}

int OpenBeneath(int at, const std::string& relative, int openFlags, UniqueFd& fd) {
    openFlags |= O_NOFOLLOW | O_CLOEXEC;
    // Both -1 (not tried yet) and 1 try openat2. Relaxed order is enough, since no other data
    // depends on the value; a thread that sees an old one merely tries the call again.
    if (g_openat2.load(std::memory_order_relaxed) != 0) {
        open_how how{};
        how.flags = static_cast<uint64_t>(openFlags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long opened = syscall(SYS_openat2, at, relative.c_str(), &how, sizeof how);
            if (opened >= 0) {
                g_openat2.store(1, std::memory_order_relaxed);
                fd.Reset(static_cast<int>(opened));
                return 0;
            }
            // A rename or mount raced with the lookup; it may be tried again.
            if (errno != EAGAIN) break;
        }
        // Other errors concern this path and are returned, EAGAIN after the eighth attempt among
        // them. These two are taken to mean that the call is unavailable, and the whole process
        // walks by hand from then on.
        if (errno != ENOSYS && errno != EPERM) return errno;
        g_openat2.store(0, std::memory_order_relaxed);
    }
    return WalkBeneath(at, relative, openFlags, fd);
}

int OpenPath(const std::string& path, unsigned lookupFlags, int openFlags, UniqueFd& fd) {
    if (lookupFlags & kLookupDirectory) openFlags |= O_DIRECTORY;
    if (!(lookupFlags & kLookupNoLinks)) {
        if (path.empty()) return ENOENT;
        const int opened = open(path.c_str(), openFlags | O_CLOEXEC);
        if (opened < 0) return errno;
        fd.Reset(opened);
        return 0;
    }
    if (path.empty() || path[0] != '/') return ENOENT;
    // A path of slashes alone leaves no name to look up below the root, so the root itself is
    // opened.
    if (path.find_first_not_of('/') == std::string::npos) {
        const int opened = open("/", openFlags | O_CLOEXEC);
        if (opened < 0) return errno;
        fd.Reset(opened);
        return 0;
    }
    const int top = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return errno;
    UniqueFd held(top);
    // The leading slashes are cut off since the lookup must be relative to top: "//srv/data"
    // becomes "srv/data".
    int error = OpenBeneath(top, path.substr(path.find_first_not_of('/')), openFlags, fd);
    // A link as the last name is refused as "not a directory" where a
    // directory was asked for, which would hide that it is a link.
    struct stat st;
    if (error == ENOTDIR && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) error = ELOOP;
    return error;
}

PathWalk WalkPath(const std::string& path, unsigned lookupFlags,
                  const std::function<void(const std::string& directory, const std::string& name)>& beforeLookup) {
    std::deque<std::string> names = NamesOf(path);
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return {"/", errno};
        std::deque<std::string> above = NamesOf(cwd);
        // The current directory's names go in front, so they are looked up and reported to
        // beforeLookup like the path's own.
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
        // Called before lstat, so a watch set here is already in place when the name is examined.
        // A ".." is not reported, as it causes no lookup.
        beforeLookup(walk.directory, name);
        const std::string next = JoinPath(walk.directory, name);
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            walk.error = errno;
            return walk;
        }
        if (S_ISLNK(st.st_mode)) {
            if (lookupFlags & kLookupNoLinks) {
                walk.error = ELOOP;
                return walk;
            }
            std::string target;
            // Counted over the whole walk, so links that point at each other end here at the 41st
            // instead of looping forever.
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
            // The target's names come before those still waiting. For "/a/l/x" with l pointing to
            // "../b", the queue becomes "..", "b", "x" and the walk goes on from /a to "/", "/b"
            // and "/b/x". A relative target starts at the directory holding the link, where the
            // walk still stands.
            names.insert(names.begin(), more.begin(), more.end());
            if (target[0] == '/') walk.directory = "/";
            continue;
        }
        // Holds for the last name too: a path to a regular file ends with ENOTDIR and the
        // directory that contains it.
        if (!S_ISDIR(st.st_mode)) {
            walk.error = ENOTDIR;
            return walk;
        }
        walk.directory = next;
    }
    return walk;
}
