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
//  - the root is the directory its path names now, whatever is done to the
//    path: a target moved away and made again, a directory above it moved
//    or replaced, a link on the way pointed elsewhere, or a file system
//    mounted or unmounted at the target or above it. The path is looked up
//    one name at a time (PathWalk_linux.cpp), and every directory that a
//    name is looked up in, the parent, every one above it and those that the
//    links lead through, is watched for what is done to that name. When such
//    an event, the root's own move, deletion or unmount, or a change of the
//    mount table on one of those directories says that the path may name
//    another directory, the path is looked up again (its device and inode
//    compared with the watched root's), and another directory is watched
//    anew and signals. A lookup on every poll would cost more than the rest
//    of an idle tick (the path's directories are cold after a second's
//    sleep), so it is made on every poll only while a directory of the path
//    cannot be watched, or the root exists but refuses a watch;
//  - a directory whose watch was refused for want of permission, or whose
//    subdirectories' watches were (readable but not searchable), is walked
//    again when its permissions change (its own watch or its parent's
//    reports IN_ATTRIB);
//  - mounting raises no inotify event, so the mount table is watched too
//    (/proc/self/mountinfo flags changes with POLLPRI): when the mounts at or
//    below the root change, the tree is walked for watches and it signals;
//  - running out of inotify resources, watches (ENOSPC) or instances
//    (EMFILE), puts the notification in a degraded state in which every
//    poll is signalled, until a re-arm manages to watch the whole tree.
//    GetChangeWatchLimit tells the programs which limit holds.
// Symbolic links are never followed below the root, so no cycle can form.
//
// Arming costs one watch per directory, but listing a directory to find its
// subdirectories costs a read of every entry in it, which dominated the arm
// of trees whose directories hold many files. Where the file system keeps
// the classic link count of a directory (2 plus one per subdirectory, whose
// ".." links back), a count of 2 proves there is nothing to descend into and
// the listing is skipped; on other file systems every directory is listed.
// A tree of 100,000 directories still takes seconds, so an arm can be given
// a stop flag that it asks between directories.
//
// The signal is a flag that the poll sets from the events it reads and only
// the re-arm clears. Events that arrive after the poll stay queued in the
// inotify descriptor, so a change made during a pass signals the next poll.
//
// What inotify cannot see is out of reach here as well: a write through a
// shared memory map (reported when it is unmapped), a write through a hard
// link from outside the tree, and changes that another machine, or the
// program behind a FUSE mount, makes below a network or FUSE mount. Those
// parts of the tree, the root or mount points below it, are told by their
// file system's type (FileSystemReach_linux.cpp) and listed by GetBlindParts,
// kept current with the mount table, so that the programs can poll them.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AfxTypes.h"
#include "ChangeNotification_linux.h"
#include "FileSystemReach_linux.h"
#include "MountTable_linux.h"
#include "PathWalk_linux.h"

namespace {

// What a directory of the tree is watched for.
constexpr uint32_t kTreeEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
// What a directory of the root's path is watched for: a name that appears,
// goes or is replaced.
constexpr uint32_t kPathEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// One directory can be both (a root that is a link into its own tree), and
// inotify keeps one watch per directory, so masks are only ever added to.
constexpr uint32_t kTreeMask = kTreeEvents | IN_ONLYDIR | IN_EXCL_UNLINK | IN_MASK_ADD;
constexpr uint32_t kPathMask = kPathEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;

struct ChangeWatch {
    int fd = -1;        // the inotify instance; -1 while none could be had
    int mountsFd = -1;  // /proc/self/mountinfo, for changes of the mount table
    std::string root;
    std::string canonicalRoot;  // without links, as the mount table spells it
    bool subtree = true;
    const std::atomic<bool>* stop = nullptr;  // while arming
    bool stopped = false;

    // The tree.
    int rootWd = -1;
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
    std::unordered_map<int, std::string> directoryOf;  // watch descriptor -> directory
    std::unordered_map<std::string, int> watchOf;      // directory -> watch descriptor
    std::set<std::string> refused;                     // directories whose watch was refused for want of permission
    std::unordered_map<dev_t, bool> countsLinks;       // device -> keeps directory link counts

    // The root's path.
    std::unordered_map<int, std::set<std::string>> namesOf;  // watch -> the names looked up in its directory
    std::set<std::string> pathDirectories;                   // those directories, for mounts on them
    bool pathWatched = false;  // every one of them is watched, and the root too when it exists
    bool rootHint = false;     // the path may name another directory now

    std::vector<MountEntry> mountsBelow;   // at or below the root
    std::vector<MountEntry> mountsOnPath;  // on a directory of the root's path
    std::string rootMountType;             // of the mount that holds the root
    std::vector<BlindPart> blind;

    bool unmounted = false;  // a file system in the tree went away: what is there now needs watches
    bool signalled = false;
    ChangeWatchLimit limit = ChangeWatchLimit::none;
    int limitError = 0;
};

// Notifications may be armed on a worker thread while others are polled.
std::mutex& LiveMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<ChangeWatch*>& LiveWatches() {
    static std::set<ChangeWatch*> live;
    return live;
}

ChangeWatch* Lookup(HANDLE h) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    auto* watch = static_cast<ChangeWatch*>(h);
    return LiveWatches().count(watch) ? watch : nullptr;
}

bool Limited(const ChangeWatch& w) { return w.limit != ChangeWatchLimit::none; }

void SetLimit(ChangeWatch& w, ChangeWatchLimit limit, int error) {
    w.limit = limit;
    w.limitError = error;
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
    uint32_t mask = kTreeMask | (isRoot ? 0 : IN_DONT_FOLLOW);
    int wd = inotify_add_watch(w.fd, directory.c_str(), mask);
    if (wd < 0) {
        if (errno == ENOSPC || errno == ENOMEM) {
            SetLimit(w, ChangeWatchLimit::watches, errno);
            return false;
        }
        // Gone, or shut to us: the scan cannot see into it either. A change
        // of its permissions, or of those above it, is reported by the
        // watches above it.
        if (errno == EACCES || errno == EPERM) w.refused.insert(directory);
        return true;
    }
    w.refused.erase(directory);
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

bool StopAsked(ChangeWatch& w) {
    if (w.stop != nullptr && w.stop->load(std::memory_order_relaxed)) w.stopped = true;
    return w.stopped;
}

// Watches directory and every directory below it. Each directory is watched
// before it is listed, so a subdirectory made meanwhile is either listed here
// or reported by the new watch.
void WatchTree(ChangeWatch& w, const std::string& top, bool topIsRoot) {
    std::vector<std::string> pending{top};
    bool first = true;
    while (!pending.empty()) {
        if (StopAsked(w)) return;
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
    for (auto it = w.refused.begin(); it != w.refused.end();)
        it = IsBelowOrAt(*it, top) ? w.refused.erase(it) : std::next(it);
}

void ForgetEverything(ChangeWatch& w) {
    for (const auto& entry : w.directoryOf) inotify_rm_watch(w.fd, entry.first);
    w.directoryOf.clear();
    w.watchOf.clear();
    w.refused.clear();
    w.rootWd = -1;
}

// Permissions changed on directory: it, or directories below it that were
// shut to us, may be watched now.
void Reopen(ChangeWatch& w, const std::string& directory) {
    if (w.watchOf.count(directory) == 0) WatchTree(w, directory, directory == w.root);
    std::vector<std::string> below;
    for (const std::string& refused : w.refused)
        if (IsBelowOrAt(refused, directory)) below.push_back(refused);
    for (const std::string& refused : below) WatchTree(w, refused, false);
}

// Looks the root's path up again, watching each directory before a name is
// looked up in it, so that whatever is done to those names from then on is
// reported. Watches on directories that the path no longer leads through
// are let go.
PathWalk WatchPath(ChangeWatch& w) {
    std::unordered_map<int, std::set<std::string>> namesOf;
    std::set<std::string> directories;
    bool watched = true;
    const PathWalk walk = WalkPath(w.root, [&](const std::string& directory, const std::string& name) {
        directories.insert(directory);
        const int wd = w.fd >= 0 ? inotify_add_watch(w.fd, directory.c_str(), kPathMask) : -1;
        if (wd < 0)
            watched = false;
        else
            namesOf[wd].insert(name);
    });
    // A name that is missing, or names no directory, is reported when that
    // changes; a refused lookup or a loop of links is not.
    if (walk.error != 0 && walk.error != ENOENT && walk.error != ENOTDIR) watched = false;
    for (const auto& entry : w.namesOf)
        if (namesOf.count(entry.first) == 0 && w.directoryOf.count(entry.first) == 0)
            inotify_rm_watch(w.fd, entry.first);
    w.namesOf = std::move(namesOf);
    w.pathDirectories = std::move(directories);
    w.pathWatched = watched;
    return walk;
}

// The mounts at or below the root, those on the directories of its path, and
// the type of the one that holds the root.
void ReadMounts(const ChangeWatch& w, std::vector<MountEntry>& below, std::vector<MountEntry>& onPath,
                std::string& rootType) {
    below.clear();
    onPath.clear();
    rootType.clear();
    if (w.mountsFd < 0 || w.canonicalRoot.empty()) return;
    size_t holder = 0;
    for (MountEntry& entry : ParseMountTable(ReadMountTable(w.mountsFd))) {
        // The deepest mount above or at the root holds it; of several on one
        // point, the last covers the others.
        if (IsBelowOrAt(w.canonicalRoot, entry.point) && entry.point.size() >= holder) {
            holder = entry.point.size();
            rootType = entry.type;
        }
        if (IsBelowOrAt(entry.point, w.canonicalRoot))
            below.push_back(std::move(entry));
        else if (w.pathDirectories.count(entry.point))
            onPath.push_back(std::move(entry));
    }
}

// A mount point below the root, spelled below the root as it was given.
std::string SpelledBelowRoot(const ChangeWatch& w, const std::string& point) {
    std::string root = w.root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (point == w.canonicalRoot) return root;
    if (root == "/") root.clear();
    return root + (w.canonicalRoot == "/" ? point : point.substr(w.canonicalRoot.size()));
}

// The root, and the mount points below it, whose file system inotify does
// not see every write on. The file system type decides (statfs); the name
// shown is the mount table's, which tells FUSE file systems apart.
void FindBlindParts(ChangeWatch& w) {
    std::vector<BlindPart> blind;
    auto consider = [&](const std::string& path, const std::string& typeName) {
        struct statfs fs;
        if (statfs(path.c_str(), &fs) != 0 || InotifySeesEveryWrite(fs.f_type)) return;
        blind.push_back({path, typeName.empty() ? FileSystemTypeName(fs.f_type) : typeName});
    };
    consider(w.root, w.rootMountType);
    std::map<std::string, std::string> typeAt;
    for (const MountEntry& entry : w.mountsBelow)
        if (entry.point != w.canonicalRoot) typeAt[entry.point] = entry.type;
    for (const auto& [point, type] : typeAt) consider(SpelledBelowRoot(w, point), type);
    w.blind = std::move(blind);
}

// Watches the root as its path stands now: records which directory that is,
// and walks it for watches.
void WatchRoot(ChangeWatch& w) {
    const PathWalk walk = WatchPath(w);
    struct stat st;
    if (walk.error != 0 || stat(w.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    w.rootDevice = st.st_dev;
    w.rootInode = st.st_ino;
    w.canonicalRoot = walk.directory;
    ReadMounts(w, w.mountsBelow, w.mountsOnPath, w.rootMountType);
    WatchTree(w, w.root, true);
    FindBlindParts(w);
}

// Something said that the path may name another directory than the watched
// root, or the root watch is gone (the root removed, or its file system
// unmounted): when a directory is there, and it is another one, it is
// watched, and may already hold files.
void FollowRoot(ChangeWatch& w) {
    if (w.fd < 0) return;
    w.rootHint = false;
    const PathWalk walk = WatchPath(w);
    struct stat st;
    if (walk.error != 0 || stat(w.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (w.rootWd >= 0 && st.st_dev == w.rootDevice && st.st_ino == w.rootInode) {
        // The same directory, perhaps by another way. The mounts are left
        // to FollowMounts, which compares them with what the walk saw.
        w.canonicalRoot = walk.directory;
        return;
    }
    ForgetEverything(w);
    WatchRoot(w);
    // A root that refuses a watch tells nobody when it stops refusing.
    if (w.rootWd < 0) w.pathWatched = false;
    if (w.rootWd >= 0 || Limited(w)) w.signalled = true;
}

void FollowMounts(ChangeWatch& w) {
    std::vector<MountEntry> below, onPath;
    ReadMounts(w, below, onPath, w.rootMountType);
    // A mount on the root itself or on a directory of its path gives the
    // path another directory.
    if (below != w.mountsBelow || onPath != w.mountsOnPath) w.rootHint = true;
    w.mountsOnPath = std::move(onPath);
    if (below == w.mountsBelow && !w.unmounted) return;
    w.mountsBelow = std::move(below);
    w.unmounted = false;
    w.signalled = true;
    // Watches on an unmounted file system are gone; the directories under a
    // new mount, or laid bare by an unmount, need theirs.
    if (w.fd >= 0) WatchTree(w, w.root, true);
    FindBlindParts(w);
}

void HandleEvent(ChangeWatch& w, const inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
        // Directories made while events were dropped may lack their watch,
        // and the root's path may name another directory.
        w.signalled = true;
        w.rootHint = true;
        WatchTree(w, w.root, true);
        return;
    }
    auto path = w.namesOf.find(e.wd);
    if (path != w.namesOf.end()) {
        if (e.mask & IN_IGNORED) {
            w.namesOf.erase(path);
            w.rootHint = true;
        } else if (e.len > 0 && path->second.count(e.name)) {
            w.rootHint = true;
        }
    }
    // Only the tree's events signal; the rest of the path's directories is
    // not the tree's, and a watch let go says nothing.
    auto watched = w.directoryOf.find(e.wd);
    if (watched == w.directoryOf.end() || !(e.mask & (kTreeEvents | IN_IGNORED | IN_UNMOUNT))) return;
    w.signalled = true;
    if (e.wd == w.rootWd && (e.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED))) w.rootHint = true;
    // The mount table cannot tell this: a file system mounted again at the
    // same point before the next poll is listed with the same id, which the
    // kernel gives out again.
    if (e.mask & IN_UNMOUNT) w.unmounted = true;
    if (e.mask & IN_IGNORED) {
        Forget(w, e.wd);
        if (e.wd == w.rootWd) w.rootWd = -1;
        return;
    }
    if (!w.subtree) return;
    const std::string directory = watched->second;
    if (e.len == 0) {
        if (e.mask & IN_ATTRIB) Reopen(w, directory);
        return;
    }
    if (!(e.mask & IN_ISDIR)) return;
    const std::string child = directory + "/" + e.name;
    if (e.mask & IN_MOVED_FROM) ForgetTree(w, child);
    if (e.mask & (IN_CREATE | IN_MOVED_TO)) WatchTree(w, child, false);
    if (e.mask & IN_ATTRIB) Reopen(w, child);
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
    if (w.fd < 0) SetLimit(w, ChangeWatchLimit::instances, errno);
}

void Release(ChangeWatch* w) {
    if (w->fd >= 0) close(w->fd);
    if (w->mountsFd >= 0) close(w->mountsFd);
    delete w;
}

}  // namespace

HANDLE FindFirstChangeNotificationStoppable(LPCTSTR lpPathName, BOOL bWatchSubtree, DWORD,
                                            const std::atomic<bool>* pbStop) {
    struct stat st;
    if (lpPathName == nullptr || stat(lpPathName, &st) != 0 || !S_ISDIR(st.st_mode)) return INVALID_HANDLE_VALUE;
    auto* w = new ChangeWatch;
    w->root = lpPathName;
    w->subtree = bWatchSubtree != FALSE;
    w->stop = pbStop;
    w->mountsFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    TakeInstance(*w);
    WatchRoot(*w);
    w->stop = nullptr;
    // Stopped, or the directory cannot be watched at all (unreadable, or gone).
    if (w->stopped || (w->rootWd < 0 && !Limited(*w))) {
        Release(w);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(LiveMutex());
    LiveWatches().insert(w);
    return w;
}

HANDLE FindFirstChangeNotificationA(LPCTSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter) {
    return FindFirstChangeNotificationStoppable(lpPathName, bWatchSubtree, dwNotifyFilter, nullptr);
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
        if ((pfd[1].revents & (POLLPRI | POLLERR)) || w->unmounted) FollowMounts(*w);
    }
    if (w->rootHint || !w->pathWatched) FollowRoot(*w);
    return (w->signalled || Limited(*w)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL FindNextChangeNotification(HANDLE hChangeHandle) {
    ChangeWatch* w = Lookup(hChangeHandle);
    if (w == nullptr) return FALSE;
    w->signalled = false;
    if (Limited(*w)) {
        // Instances or watches may have been freed since; a full walk tells.
        SetLimit(*w, ChangeWatchLimit::none, 0);
        if (w->fd < 0) TakeInstance(*w);
        if (w->fd >= 0) WatchRoot(*w);
    }
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
    ChangeWatch* w = nullptr;
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        auto* watch = static_cast<ChangeWatch*>(hChangeHandle);
        if (LiveWatches().erase(watch) == 0) return FALSE;
        w = watch;
    }
    Release(w);
    return TRUE;
}

ChangeWatchLimit GetChangeWatchLimit(HANDLE hChange, int* pnError) {
    const ChangeWatch* w = Lookup(hChange);
    if (pnError != nullptr) *pnError = w != nullptr ? w->limitError : 0;
    return w != nullptr ? w->limit : ChangeWatchLimit::none;
}

std::vector<BlindPart> GetBlindParts(HANDLE hChange) {
    const ChangeWatch* w = Lookup(hChange);
    return w != nullptr ? w->blind : std::vector<BlindPart>();
}
