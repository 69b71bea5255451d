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
//  - any event on the root counts as a signal; a root that vanished is
//    watched again as soon as it exists again;
//  - a directory that cannot be watched for want of watches (ENOSPC) puts the
//    notification in a degraded state in which every poll is signalled, until
//    a re-arm manages to watch the whole tree again.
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
#include <dirent.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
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
    int fd = -1;
    std::string root;
    bool subtree = true;
    int rootWd = -1;
    std::unordered_map<int, std::string> directoryOf;  // watch descriptor -> directory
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

// Watches one directory. False only when the system is out of watches.
bool WatchDirectory(ChangeWatch& w, const std::string& directory, bool isRoot) {
    uint32_t mask = kWatchMask | (isRoot ? 0 : IN_DONT_FOLLOW);
    int wd = inotify_add_watch(w.fd, directory.c_str(), mask);
    if (wd < 0) {
        if (errno == ENOSPC || errno == ENOMEM) {
            w.degraded = true;
            return false;
        }
        return true;  // gone or unreadable: the scan cannot see into it either
    }
    w.directoryOf[wd] = directory;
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
    const std::string below = top + "/";
    for (auto it = w.directoryOf.begin(); it != w.directoryOf.end();) {
        if (it->first != w.rootWd && (it->second == top || it->second.compare(0, below.size(), below) == 0)) {
            inotify_rm_watch(w.fd, it->first);
            it = w.directoryOf.erase(it);
        } else {
            ++it;
        }
    }
}

void HandleEvent(ChangeWatch& w, const inotify_event& e) {
    w.signalled = true;
    if (e.mask & IN_Q_OVERFLOW) {
        // Directories made while events were dropped may lack their watch.
        WatchTree(w, w.root, true);
        return;
    }
    if (e.mask & IN_IGNORED) {
        w.directoryOf.erase(e.wd);
        if (e.wd == w.rootWd) w.rootWd = -1;
        return;
    }
    if (!(e.mask & IN_ISDIR) || e.len == 0 || !w.subtree) return;
    auto parent = w.directoryOf.find(e.wd);
    if (parent == w.directoryOf.end()) return;
    std::string child = parent->second + "/" + e.name;
    if (e.mask & IN_MOVED_FROM) ForgetTree(w, child);
    if (e.mask & (IN_CREATE | IN_MOVED_TO)) WatchTree(w, child, false);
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

void RewatchVanishedRoot(ChangeWatch& w) {
    if (w.rootWd >= 0) return;
    struct stat st;
    if (stat(w.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    WatchTree(w, w.root, true);
    if (w.rootWd >= 0) w.signalled = true;  // it may already hold new files
}

}  // namespace

HANDLE FindFirstChangeNotificationA(LPCTSTR lpPathName, BOOL bWatchSubtree, DWORD) {
    struct stat st;
    if (lpPathName == nullptr || stat(lpPathName, &st) != 0 || !S_ISDIR(st.st_mode)) return INVALID_HANDLE_VALUE;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    auto* w = new ChangeWatch;
    w->fd = fd;
    w->root = lpPathName;
    w->subtree = bWatchSubtree != FALSE;
    WatchTree(*w, w->root, true);
    if (w->rootWd < 0 && !w->degraded) {
        close(fd);
        delete w;
        return INVALID_HANDLE_VALUE;
    }
    LiveWatches().insert(w);
    return w;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD) {
    ChangeWatch* w = Lookup(hHandle);
    if (w == nullptr) return WAIT_FAILED;
    RewatchVanishedRoot(*w);
    // The wait never sleeps, whatever its limit: the events that signal a
    // notification are queued by the writes themselves, so a look at the
    // queue answers at once, and one that arrives a moment later is seen by
    // the next tick. Sleeping out a 1 ms limit bought nothing but a timer
    // and a second wake-up on every idle tick, which were most of its CPU.
    // An idle poll is this one system call.
    pollfd pfd{w->fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0) DrainEvents(*w);
    RewatchVanishedRoot(*w);
    return (w->signalled || w->degraded) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL FindNextChangeNotification(HANDLE hChangeHandle) {
    ChangeWatch* w = Lookup(hChangeHandle);
    if (w == nullptr) return FALSE;
    w->signalled = false;
    if (w->degraded) {
        // Watches may have been freed since; a full walk tells.
        w->degraded = false;
        WatchTree(*w, w->root, true);
    }
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
    ChangeWatch* w = Lookup(hChangeHandle);
    if (w == nullptr) return FALSE;
    LiveWatches().erase(w);
    close(w->fd);
    delete w;
    return TRUE;
}
