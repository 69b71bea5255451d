// The Windows change notification, rebuilt over inotify.
//
// Windows watches a whole tree with one handle; inotify watches single
// directories, so a notification here holds one watch per directory of the
// tree and keeps that set current as directories appear, move and vanish.
// Anything that could hide a change errs on the side of a signal, because a
// signal only costs one rescan while a lost one loses a file:
//  - a new or moved-in directory is watched at once (with everything already
//    inside it) and counts as a signal, so files made in it before its watch
//    existed are found by the pass that follows;
//  - a queue overflow counts as a signal and re-walks the tree for watches;
//  - any event on the root counts as a signal;
//  - the root is the directory its path names now: a target moved away and
//    made again, a link pointed elsewhere, or a file system mounted or
//    unmounted at the target is watched anew and signals. The path is looked
//    up again (its device and inode compared with the watched root's) when
//    something says it may name another directory: an event for its name in
//    the parent directory, which is watched for just that, the root's own
//    move, deletion or unmount, or a change of the mount table. A lookup on
//    every poll would cost more than the rest of an idle tick (the path's
//    directories are cold after a second's sleep), so it is made on every
//    poll only while the parent cannot be watched or the root is gone;
//  - a directory that could not be watched because it was unreadable is
//    watched when its permissions change (its parent reports IN_ATTRIB);
//  - mounting raises no inotify event, so the mount table is watched too
//    (/proc/self/mountinfo flags changes with POLLPRI): when the mounts at or
//    below the root change, the tree is walked for watches and it signals;
//  - running out of inotify resources, watches (ENOSPC) or instances
//    (EMFILE), puts the notification in a degraded state in which every
//    poll is signalled, until a re-arm manages to watch the whole tree.
// Symbolic links are never followed below the root, so no cycle can form.
//
// Arming costs one watch per directory, but listing a directory to find its
// subdirectories costs a read of every entry in it, which dominated the arm
// of trees whose directories hold many files. Where the file system keeps
// the classic link count of a directory (2 plus one per subdirectory, whose
// ".." links back), a count of 2 proves there is nothing to descend into and
// the listing is skipped; on other file systems every directory is listed.
//
// The signal is a flag that the poll sets from the events it reads and only
// the re-arm clears. Events that arrive after the poll stay queued in the
// inotify descriptor, so a change made during a pass signals the next poll.
//
// What inotify cannot see is out of reach here as well: a write through a
// shared memory map (reported when it is unmapped), a write through a hard
// link from outside the tree, and changes that another machine makes below
// a network or FUSE mount.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AfxTypes.h"

namespace {

constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

struct ChangeWatch {
    int fd = -1;        // the inotify instance; -1 while none could be had
    int mountsFd = -1;  // /proc/self/mountinfo, for changes of the mount table
    std::string root;
    std::string canonicalRoot;  // as the mount table spells it
    bool subtree = true;
    int rootWd = -1;
    int parentWd = -1;      // the root's parent, for events about the root's name
    std::string rootName;   // the root's last component, as the parent's events name it
    bool rootHint = false;  // the path may name another directory now
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
    std::unordered_map<int, std::string> directoryOf;  // watch descriptor -> directory
    std::unordered_map<std::string, int> watchOf;      // directory -> watch descriptor
    std::set<std::string> mountsBelow;                 // mount points at or below the root
    bool signalled = false;
    bool degraded = false;
    std::unordered_map<dev_t, bool> countsLinks;  // device -> keeps directory link counts
};

std::set<ChangeWatch*>& LiveWatches() {
    static std::set<ChangeWatch*> live;
    return live;
}

ChangeWatch* Lookup(HANDLE h) {
    auto* watch = static_cast<ChangeWatch*>(h);
    return LiveWatches().count(watch) ? watch : nullptr;
}

bool IsDirectoryEntry(const std::string& parent, const dirent* d) {
    if (d->d_type == DT_DIR) return true;
    if (d->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return lstat((parent + "/" + d->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsBelowOrAt(const std::string& path, const std::string& top) {
    return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
                           (top.back() == '/' || path[top.size()] == '/'));
}

void Remember(ChangeWatch& w, int wd, const std::string& directory) {
    auto old = w.directoryOf.find(wd);
    if (old != w.directoryOf.end()) w.watchOf.erase(old->second);
    w.directoryOf[wd] = directory;
    w.watchOf[directory] = wd;
}

void Forget(ChangeWatch& w, int wd) {
    auto it = w.directoryOf.find(wd);
    if (it == w.directoryOf.end()) return;
    auto back = w.watchOf.find(it->second);
    if (back != w.watchOf.end() && back->second == wd) w.watchOf.erase(back);
    w.directoryOf.erase(it);
}

// Watches one directory. False only when the system is out of watches.
bool WatchDirectory(ChangeWatch& w, const std::string& directory, bool isRoot) {
    if (w.fd < 0) return false;
    uint32_t mask = kWatchMask | (isRoot ? 0 : IN_DONT_FOLLOW);
    int wd = inotify_add_watch(w.fd, directory.c_str(), mask);
    if (wd < 0) {
        if (errno == ENOSPC || errno == ENOMEM) {
            w.degraded = true;
            return false;
        }
        // Gone, or unreadable: the scan cannot see into it either, and a
        // change of its permissions is reported by its parent.
        return true;
    }
    Remember(w, wd, directory);
    if (isRoot) w.rootWd = wd;
    return true;
}

// True when directory provably has no subdirectory. Called after its watch
// exists, so a subdirectory made after the count was read is reported by the
// watch instead.
bool HasNoSubdirectories(ChangeWatch& w, const std::string& directory) {
    struct stat st;
    if (lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink != 2) return false;
    auto known = w.countsLinks.find(st.st_dev);
    if (known == w.countsLinks.end()) {
        // Only file systems known to keep the count: others (btrfs, network
        // and FUSE file systems) may report any number for a directory.
        struct statfs fs;
        const bool counts = statfs(directory.c_str(), &fs) == 0 &&
                            (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC || fs.f_type == XFS_SUPER_MAGIC);
        known = w.countsLinks.emplace(st.st_dev, counts).first;
    }
    return known->second;
}

// Watches directory and every directory below it. Each directory is watched
// before it is listed, so a subdirectory made meanwhile is either listed here
// or reported by the new watch.
void WatchTree(ChangeWatch& w, const std::string& top, bool topIsRoot) {
    std::vector<std::string> pending{top};
    bool first = true;
    while (!pending.empty()) {
        std::string directory = std::move(pending.back());
        pending.pop_back();
        if (!WatchDirectory(w, directory, first && topIsRoot)) return;
        first = false;
        if (!w.subtree) return;
        if (HasNoSubdirectories(w, directory)) continue;
        DIR* dir = opendir(directory.c_str());
        if (dir == nullptr) continue;
        while (const dirent* d = readdir(dir)) {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
            if (IsDirectoryEntry(directory, d)) pending.push_back(directory + "/" + d->d_name);
        }
        closedir(dir);
    }
}

void ForgetTree(ChangeWatch& w, const std::string& top) {
    std::vector<int> below;
    for (const auto& [wd, directory] : w.directoryOf)
        if (wd != w.rootWd && IsBelowOrAt(directory, top)) below.push_back(wd);
    for (int wd : below) {
        inotify_rm_watch(w.fd, wd);
        Forget(w, wd);
    }
}

void ForgetEverything(ChangeWatch& w) {
    for (const auto& entry : w.directoryOf) inotify_rm_watch(w.fd, entry.first);
    w.directoryOf.clear();
    w.watchOf.clear();
    w.rootWd = -1;
}

// "\040" and the like stand for the characters that would break the line.
std::string UnescapeMountPath(const char* p, const char* end) {
    std::string out;
    while (p < end) {
        if (*p == '\\' && end - p >= 4 && p[1] >= '0' && p[1] <= '3') {
            out += static_cast<char>(((p[1] - '0') << 6) | ((p[2] - '0') << 3) | (p[3] - '0'));
            p += 4;
        } else {
            out += *p++;
        }
    }
    return out;
}

// The mount points at or below the root, from the mount table.
std::set<std::string> ReadMountsBelow(const ChangeWatch& w) {
    std::set<std::string> mounts;
    if (w.mountsFd < 0 || w.canonicalRoot.empty()) return mounts;
    std::string table;
    char buffer[16 * 1024];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(w.mountsFd, buffer, sizeof buffer, at)) > 0) {
        table.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    // Each line: id, parent id, device, root, mount point, ...
    size_t line = 0;
    while (line < table.size()) {
        size_t eol = table.find('\n', line);
        if (eol == std::string::npos) eol = table.size();
        size_t field = line;
        for (int i = 0; i < 4 && field < eol; ++i) {
            size_t space = table.find(' ', field);
            field = space == std::string::npos || space > eol ? eol : space + 1;
        }
        size_t space = table.find(' ', field);
        if (field < eol) {
            std::string point = UnescapeMountPath(
                table.data() + field, table.data() + (space == std::string::npos || space > eol ? eol : space));
            if (IsBelowOrAt(point, w.canonicalRoot)) mounts.insert(point);
        }
        line = eol + 1;
    }
    return mounts;
}

// The directory that holds the root's name, and that name; false for "/".
bool SplitRoot(const std::string& root, std::string& parent, std::string& name) {
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return false;
    const size_t slash = path.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

// Watches the parent for what is done to the root's name. IN_MASK_ADD, so
// that a parent that is also a directory of the tree (a root that is a link
// into its own parent's tree) keeps its tree watch's events; such a parent
// gives no separate watch, and the path is then looked up on every poll.
void WatchParent(ChangeWatch& w) {
    if (w.fd < 0 || w.parentWd >= 0) return;
    std::string parent;
    if (!SplitRoot(w.root, parent, w.rootName)) return;
    constexpr uint32_t kNameMask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR | IN_MASK_ADD;
    const int wd = inotify_add_watch(w.fd, parent.c_str(), kNameMask);
    if (wd >= 0 && w.directoryOf.count(wd) == 0) w.parentWd = wd;
}

bool MustLookUpRoot(const ChangeWatch& w) {
    return w.rootHint || w.rootWd < 0 || (w.parentWd < 0 && !w.rootName.empty());
}

// Watches the root as its path stands now: records which directory that is,
// and walks it for watches.
void WatchRoot(ChangeWatch& w) {
    struct stat st;
    if (stat(w.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    w.rootDevice = st.st_dev;
    w.rootInode = st.st_ino;
    char resolved[PATH_MAX];
    w.canonicalRoot = realpath(w.root.c_str(), resolved) ? resolved : w.root;
    w.mountsBelow = ReadMountsBelow(w);
    WatchTree(w, w.root, true);
    WatchParent(w);
}

// A path that names another directory than the watched root, or a root
// watch that is gone (the root removed, or its file system unmounted), and a
// directory there again: the new one is watched, and may already hold files.
void FollowRoot(ChangeWatch& w) {
    if (w.fd < 0) return;
    w.rootHint = false;
    struct stat st;
    if (stat(w.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (w.rootWd >= 0 && st.st_dev == w.rootDevice && st.st_ino == w.rootInode) return;
    ForgetEverything(w);
    WatchRoot(w);
    if (w.rootWd >= 0 || w.degraded) w.signalled = true;
}

void FollowMounts(ChangeWatch& w) {
    std::set<std::string> now = ReadMountsBelow(w);
    if (now == w.mountsBelow) return;
    w.rootHint = true;  // a mount at the root itself gives it another directory
    w.mountsBelow = std::move(now);
    w.signalled = true;
    // Watches on an unmounted file system are gone; the directories under a
    // new mount, or laid bare by an unmount, need theirs.
    if (w.fd >= 0) WatchTree(w, w.root, true);
}

void HandleEvent(ChangeWatch& w, const inotify_event& e) {
    if (e.wd == w.parentWd && w.parentWd >= 0) {
        // Only what concerns the root's name; the rest of the parent is not
        // the tree's.
        if (e.mask & IN_IGNORED)
            w.parentWd = -1;
        else if (e.len > 0 && w.rootName == e.name)
            w.rootHint = true;
        return;
    }
    w.signalled = true;
    if (e.wd == w.rootWd && (e.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT))) w.rootHint = true;
    if (e.mask & IN_Q_OVERFLOW) {
        // Directories made while events were dropped may lack their watch,
        // and the root's name may have been given to another directory.
        w.rootHint = true;
        WatchTree(w, w.root, true);
        return;
    }
    if (e.mask & IN_IGNORED) {
        Forget(w, e.wd);
        if (e.wd == w.rootWd) w.rootWd = -1;
        return;
    }
    if (!(e.mask & IN_ISDIR) || e.len == 0 || !w.subtree) return;
    auto parent = w.directoryOf.find(e.wd);
    if (parent == w.directoryOf.end()) return;
    std::string child = parent->second + "/" + e.name;
    if (e.mask & IN_MOVED_FROM) ForgetTree(w, child);
    if (e.mask & (IN_CREATE | IN_MOVED_TO)) WatchTree(w, child, false);
    // Permissions changed: a directory that had none to be watched may now.
    if ((e.mask & IN_ATTRIB) && w.watchOf.count(child) == 0) WatchTree(w, child, false);
}

void DrainEvents(ChangeWatch& w) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t n = read(w.fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            HandleEvent(w, *e);
            p += sizeof(inotify_event) + e->len;
        }
    }
}

// An inotify instance, or none when the user or the system has used them
// all up (EMFILE, ENFILE, ENOMEM): the notification then signals every poll.
void TakeInstance(ChangeWatch& w) {
    w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0) w.degraded = true;
}

}  // namespace

HANDLE FindFirstChangeNotificationA(LPCTSTR lpPathName, BOOL bWatchSubtree, DWORD) {
    struct stat st;
    if (lpPathName == nullptr || stat(lpPathName, &st) != 0 || !S_ISDIR(st.st_mode)) return INVALID_HANDLE_VALUE;
    auto* w = new ChangeWatch;
    w->root = lpPathName;
    w->subtree = bWatchSubtree != FALSE;
    w->mountsFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    TakeInstance(*w);
    WatchRoot(*w);
    if (w->rootWd < 0 && !w->degraded) {
        // The directory cannot be watched at all (unreadable, or gone).
        if (w->fd >= 0) close(w->fd);
        if (w->mountsFd >= 0) close(w->mountsFd);
        delete w;
        return INVALID_HANDLE_VALUE;
    }
    LiveWatches().insert(w);
    return w;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD) {
    ChangeWatch* w = Lookup(hHandle);
    if (w == nullptr) return WAIT_FAILED;
    // The wait never sleeps, whatever its limit: the events that signal a
    // notification are queued by the writes themselves, so a look at the
    // queue answers at once, and one that arrives a moment later is seen by
    // the next tick. Sleeping out a 1 ms limit bought nothing but a timer
    // and a second wake-up on every idle tick, which were most of its CPU.
    // An idle poll is this one system call.
    pollfd pfd[2] = {{w->fd, POLLIN, 0}, {w->mountsFd, POLLPRI, 0}};
    if (poll(pfd, 2, 0) > 0) {
        if (pfd[0].revents & POLLIN) DrainEvents(*w);
        if (pfd[1].revents & (POLLPRI | POLLERR)) FollowMounts(*w);
    }
    if (MustLookUpRoot(*w)) FollowRoot(*w);
    return (w->signalled || w->degraded) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL FindNextChangeNotification(HANDLE hChangeHandle) {
    ChangeWatch* w = Lookup(hChangeHandle);
    if (w == nullptr) return FALSE;
    w->signalled = false;
    if (w->degraded) {
        // Instances or watches may have been freed since; a full walk tells.
        w->degraded = false;
        if (w->fd < 0) {
            TakeInstance(*w);
            if (w->fd >= 0) ForgetEverything(*w);
        }
        if (w->fd >= 0) WatchRoot(*w);
    }
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
    ChangeWatch* w = Lookup(hChangeHandle);
    if (w == nullptr) return FALSE;
    LiveWatches().erase(w);
    if (w->fd >= 0) close(w->fd);
    if (w->mountsFd >= 0) close(w->mountsFd);
    delete w;
    return TRUE;
}
