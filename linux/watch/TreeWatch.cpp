// Arming costs one watch per directory, but listing a directory to find its
// subdirectories costs a read of every entry in it, which dominated the arm
// of trees whose directories hold many files. Where the file system keeps
// the classic link count of a directory (2 plus one per subdirectory, whose
// ".." links back), a count of 2 proves there is nothing to descend into and
// the listing is skipped; on other file systems every directory is listed.
//
// Events that arrive after a poll stay queued in the inotify descriptor, so
// a change made during a pass is in the set the next take hands out.
#include "TreeWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_map>

#include "HeldDirectory.h"
#include "PathLookup.h"
#include "RelativePath.h"
#include "RootPathWatch.h"
#include "TreeMounts.h"

namespace {

// What a directory of the tree is watched for.
constexpr uint32_t kTreeEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                 IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
// A directory of the tree may be one of the root's path too (a root that is
// a link into its own tree), and inotify keeps one watch per directory: its
// mask is only ever added to.
constexpr uint32_t kTreeMask = kTreeEvents | IN_ONLYDIR | IN_EXCL_UNLINK | IN_MASK_ADD;

}  // namespace

struct TreeWatch::State {
    TreeWatchOptions options;
    unsigned lookupFlags = 0;
    int fd = -1;        // the inotify instance; -1 while none could be had
    int mountsFd = -1;  // /proc/self/mountinfo, for changes of the mount table
    std::string root;   // as given
    bool stopped = false;

    // The tree. Its root is held only while it is walked: a descriptor held
    // for good would keep a file system mounted at the root from being
    // unmounted.
    bool haveRoot = false;  // rootIdentity is the root's
    int rootWd = -1;
    FileIdentity rootIdentity;
    std::unordered_map<int, std::string> directoryOf;  // watch descriptor -> directory below the root
    std::unordered_map<std::string, int> watchOf;      // directory below the root -> watch descriptor
    std::set<std::string> refused;                     // directories whose watch was refused for want of permission
    std::unordered_map<dev_t, bool> countsLinks;       // device -> keeps directory link counts

    RootPathWatch rootPath;
    bool rootHint = false;  // the path may name another directory now

    TreeMounts mounts;
    bool unmounted = false;  // a file system in the tree went away: what is there now needs watches

    ChangeSet pending;
    std::unordered_map<std::string, FileWrite::State> writes;  // file below the root -> its writer's last word
    WatchLimit limit = WatchLimit::none;
    int limitError = 0;

    ~State() {
        if (fd >= 0) close(fd);
        if (mountsFd >= 0) close(mountsFd);
    }

    bool Limited() const { return limit != WatchLimit::none; }
    void SetLimit(WatchLimit newLimit, int error) {
        limit = newLimit;
        limitError = error;
    }

    bool StopAsked() {
        if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) stopped = true;
        return stopped;
    }

    // The path of a directory below the root, as the user would spell it.
    std::string Spelled(const std::string& relative) const {
        if (relative.empty()) return root;
        return root == "/" ? "/" + relative : root + "/" + relative;
    }

    void Remember(int wd, const std::string& directory) {
        auto old = directoryOf.find(wd);
        if (old != directoryOf.end()) watchOf.erase(old->second);
        directoryOf[wd] = directory;
        watchOf[directory] = wd;
    }

    void Forget(int wd) {
        auto it = directoryOf.find(wd);
        if (it == directoryOf.end()) return;
        auto back = watchOf.find(it->second);
        if (back != watchOf.end() && back->second == wd) watchOf.erase(back);
        directoryOf.erase(it);
    }

    // Watches one directory, held open. False only when the system is out of
    // watches.
    bool WatchDirectory(const std::string& directory, int directoryFd) {
        if (fd < 0) return false;
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", directoryFd);
        int wd = inotify_add_watch(fd, self, kTreeMask);
        // Without /proc the path itself serves, not following a link at its
        // end.
        if (wd < 0 && errno == ENOENT && access("/proc/self/fd", F_OK) != 0)
            wd =
                inotify_add_watch(fd, Spelled(directory).c_str(), kTreeMask | (directory.empty() ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) {
            if (errno == ENOSPC || errno == ENOMEM) {
                SetLimit(WatchLimit::watches, errno);
                return false;
            }
            // Gone, or shut to us: a scan cannot see into it either. A change
            // of its permissions, or of those above it, is reported by the
            // watches above it.
            if (errno == EACCES || errno == EPERM) refused.insert(directory);
            return true;
        }
        refused.erase(directory);
        Remember(wd, directory);
        if (directory.empty()) rootWd = wd;
        return true;
    }

    // True when the directory provably has no subdirectory. Asked after its
    // watch exists, so a subdirectory made after the count was read is
    // reported by the watch instead.
    bool HasNoSubdirectories(int directoryFd) {
        struct stat st;
        if (fstat(directoryFd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink != 2) return false;
        auto known = countsLinks.find(st.st_dev);
        if (known == countsLinks.end()) {
            // Only file systems known to keep the count: others (btrfs, network
            // and FUSE file systems) may report any number for a directory.
            struct statfs fs;
            const bool counts =
                fstatfs(directoryFd, &fs) == 0 &&
                (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC || fs.f_type == XFS_SUPER_MAGIC);
            known = countsLinks.emplace(st.st_dev, counts).first;
        }
        return known->second;
    }

    // Holds the root, when its path still names the watched one; otherwise
    // the path is to be followed again.
    bool HoldRoot(HeldDirectory& held) {
        FileState state;
        if (haveRoot && held.Open(root, lookupFlags) == 0 && held.GetState(state) && state.identity == rootIdentity)
            return true;
        held.Close();
        rootHint = true;
        return false;
    }

    // Watches top and every directory below it. Each directory is watched
    // before it is listed, so a subdirectory made meanwhile is either listed
    // here or reported by the new watch.
    void WatchTree(const std::string& top) {
        HeldDirectory heldRoot;
        if (!HoldRoot(heldRoot)) return;
        std::vector<std::string> pendingDirectories{top};
        while (!pendingDirectories.empty()) {
            if (StopAsked()) return;
            std::string directory = std::move(pendingDirectories.back());
            pendingDirectories.pop_back();
            if (!directory.empty() && options.isExcluded && options.isExcluded(directory)) continue;
            HeldDirectory below;
            const HeldDirectory* held = &heldRoot;
            if (!directory.empty()) {
                const int error = below.OpenBelow(heldRoot, directory);
                // Shut to us (a parent readable but not searchable): walked
                // again when permissions change above it.
                if (error == EACCES || error == EPERM) refused.insert(directory);
                if (error != 0) continue;
                held = &below;
            }
            if (!WatchDirectory(directory, held->Fd())) return;
            if (!options.subtree) return;
            if (HasNoSubdirectories(held->Fd())) continue;
            // The kinds alone: a file's state is the index's business, not
            // the watch's.
            held->ForEachKind([&](const char* name, EntryKind kind) {
                if (kind == EntryKind::directory) pendingDirectories.push_back(JoinRelative(directory, name));
                return true;
            });
        }
    }

    void ForgetTree(const std::string& top) {
        std::vector<int> below;
        for (const auto& [wd, directory] : directoryOf)
            if (wd != rootWd && IsBelowOrAt(directory, top)) below.push_back(wd);
        for (int wd : below) {
            inotify_rm_watch(fd, wd);
            Forget(wd);
        }
        for (auto it = refused.begin(); it != refused.end();)
            it = IsBelowOrAt(*it, top) ? refused.erase(it) : std::next(it);
    }

    void ForgetEverything() {
        for (const auto& entry : directoryOf) inotify_rm_watch(fd, entry.first);
        directoryOf.clear();
        watchOf.clear();
        refused.clear();
        rootWd = -1;
    }

    // Permissions changed on directory: it, or directories below it that were
    // shut to us, may be watched now.
    void Reopen(const std::string& directory) {
        if (watchOf.count(directory) == 0) WatchTree(directory);
        std::vector<std::string> below;
        for (const std::string& shut : refused)
            if (IsBelowOrAt(shut, directory)) below.push_back(shut);
        for (const std::string& shut : below) WatchTree(shut);
    }

    PathWalk WatchPath() {
        return rootPath.Watch(fd, root, lookupFlags, [&](int wd) { return directoryOf.count(wd) != 0; });
    }

    // Watches the root as its path stands now: holds that directory, and
    // walks it for watches.
    void WatchRoot() {
        const PathWalk walk = WatchPath();
        HeldDirectory heldRoot;
        FileState state;
        if (walk.error != 0 || heldRoot.Open(root, lookupFlags) != 0 || !heldRoot.GetState(state)) return;
        rootIdentity = state.identity;
        haveRoot = true;
        mounts.Read(mountsFd, walk.directory, rootPath.Directories());
        WatchTree("");
        mounts.FindBlindParts(root, heldRoot);
        // Replaced between the walk and the watch, the one watched tells
        // nothing more: the path is followed again at the next poll.
        HeldDirectory again;
        HoldRoot(again);
    }

    // Something said that the path may name another directory than the
    // watched root, or the root's watch is gone (the root removed, or its
    // file system unmounted): when a directory is there, and it is another
    // one, it is watched, and may already hold files.
    void FollowRoot() {
        if (fd < 0) return;
        rootHint = false;
        const PathWalk walk = WatchPath();
        // A link where none may be leaves the tree out of reach: a pass is
        // due to say so, though nothing in the tree changed.
        if (walk.error == ELOOP && (lookupFlags & kLookupNoLinks))
            pending.MarkEverything(EverythingReason::rootChanged);
        HeldDirectory now;
        FileState state;
        if (walk.error != 0 || now.Open(root, lookupFlags) != 0 || !now.GetState(state)) return;
        if (rootWd >= 0 && state.identity == rootIdentity) {
            // The same directory, perhaps by another way. The mounts are left
            // to FollowMounts, which compares them with what the walk saw.
            mounts.SetCanonicalRoot(walk.directory);
            return;
        }
        ForgetEverything();
        WatchRoot();
        // A root that refuses a watch tells nobody when it stops refusing.
        if (rootWd < 0) rootPath.MarkUnwatched();
        if (rootWd >= 0 || Limited()) pending.MarkEverything(EverythingReason::rootChanged);
    }

    void FollowMounts() {
        const TreeMounts::Change change = mounts.Reread(mountsFd, rootPath.Directories());
        // A mount on the root itself or on a directory of its path gives the
        // path another directory.
        if (change.onPathOrBelow) rootHint = true;
        if (!change.below && !unmounted) return;
        unmounted = false;
        pending.MarkEverything(EverythingReason::mountChanged);
        // Watches on an unmounted file system are gone; the directories under
        // a new mount, or laid bare by an unmount, need theirs.
        if (fd >= 0) WatchTree("");
        HeldDirectory heldRoot;
        if (HoldRoot(heldRoot)) mounts.FindBlindParts(root, heldRoot);
    }

    void HandleEvent(const inotify_event& e) {
        if (e.mask & IN_Q_OVERFLOW) {
            // Directories made while events were dropped may lack their
            // watch, and the root's path may name another directory.
            pending.MarkEverything(EverythingReason::overflow);
            rootHint = true;
            WatchTree("");
            return;
        }
        if (rootPath.Concerns(e)) rootHint = true;
        // Only the tree's events count; the rest of the path's directories is
        // not the tree's, and a watch let go says nothing.
        auto watched = directoryOf.find(e.wd);
        if (watched == directoryOf.end() || !(e.mask & (kTreeEvents | IN_IGNORED | IN_UNMOUNT))) return;
        const std::string directory = watched->second;
        const bool isRoot = e.wd == rootWd;
        if (isRoot && (e.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED))) {
            rootHint = true;
            pending.MarkEverything(EverythingReason::rootChanged);
        }
        // The mount table cannot tell this: a file system mounted again at the
        // same point before the next poll is listed with the same id, which
        // the kernel gives out again.
        if (e.mask & IN_UNMOUNT) {
            unmounted = true;
            pending.MarkEverything(EverythingReason::mountChanged);
        }
        if (e.mask & IN_IGNORED) {
            Forget(e.wd);
            if (isRoot) rootWd = -1;
            if (!directory.empty()) pending.MarkListing(ParentOfRelative(directory));
            return;
        }
        if (e.len == 0) {
            if (e.mask & IN_ATTRIB) {
                pending.MarkSubtree(directory);
                if (options.subtree) Reopen(directory);
            } else if (e.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
                if (!directory.empty()) pending.MarkListing(ParentOfRelative(directory));
            }
            return;
        }
        const std::string name = e.name;
        if (!(e.mask & IN_ISDIR)) {
            pending.MarkFile(directory, name);
            NoteWrite(JoinRelative(directory, name), e.mask);
            return;
        }
        const std::string child = JoinRelative(directory, name);
        pending.MarkListing(directory);
        if (!options.subtree) return;
        if (e.mask & (IN_MOVED_FROM | IN_DELETE)) ForgetTree(child);
        if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
            pending.MarkSubtree(child);
            WatchTree(child);
        }
        if (e.mask & IN_ATTRIB) {
            pending.MarkSubtree(child);
            Reopen(child);
        }
    }

    // A file written is open for writing until an event says that its
    // writer closed it, or that its name went or names another file.
    void NoteWrite(const std::string& relative, uint32_t mask) {
        if (mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
            writes[relative] = FileWrite::done;
        else if (mask & IN_MODIFY)
            writes[relative] = FileWrite::writing;
        else if (mask & IN_CREATE)
            writes[relative] = FileWrite::made;
    }

    void DrainEvents() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                HandleEvent(*e);
                p += sizeof(inotify_event) + e->len;
            }
        }
    }

    // An inotify instance, or none when the user or the system has used them
    // all up (EMFILE, ENFILE, ENOMEM): every take is then "everything".
    void TakeInstance() {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) SetLimit(WatchLimit::instances, errno);
    }
};

TreeWatch::TreeWatch(std::unique_ptr<State> state) : m_state(std::move(state)) {}

TreeWatch::~TreeWatch() = default;

int TreeWatch::Arm(const std::string& root, TreeWatchOptions options, std::unique_ptr<TreeWatch>& watch) {
    watch.reset();
    auto w = std::make_unique<State>();
    w->options = std::move(options);
    w->lookupFlags = w->options.followLinksToRoot ? 0u : static_cast<unsigned>(kLookupNoLinks);
    w->root = root;
    {
        HeldDirectory probe;
        if (const int error = probe.Open(root, w->lookupFlags)) return error;
    }
    w->mountsFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    w->TakeInstance();
    w->WatchRoot();
    const bool stopped = w->stopped;
    w->options.stop = nullptr;
    if (stopped) return ECANCELED;
    // The directory cannot be watched at all (unreadable, or gone).
    if (w->rootWd < 0 && !w->Limited()) return w->haveRoot ? EACCES : ENOENT;
    watch.reset(new TreeWatch(std::move(w)));
    return 0;
}

bool TreeWatch::Poll(bool mountsSignalled) {
    State& w = *m_state;
    pollfd pfd[2] = {{w.fd, POLLIN, 0}, {w.mountsFd, POLLPRI, 0}};
    bool mountsChanged = mountsSignalled;
    if (poll(pfd, 2, 0) > 0) {
        if (pfd[0].revents & POLLIN) w.DrainEvents();
        if (pfd[1].revents & (POLLPRI | POLLERR)) mountsChanged = true;
    }
    if (mountsChanged || w.unmounted) w.FollowMounts();
    if (w.rootHint || !w.rootPath.IsWatched()) w.FollowRoot();
    return HasChanges();
}

bool TreeWatch::HasChanges() const { return !m_state->pending.IsEmpty() || m_state->Limited(); }

ChangeSet TreeWatch::TakeChanges() {
    State& w = *m_state;
    ChangeSet taken = std::move(w.pending);
    w.pending.Clear();
    if (w.Limited()) taken.MarkEverything(EverythingReason::limit);
    return taken;
}

void TreeWatch::WatchAgainIfLimited() {
    State& w = *m_state;
    if (!w.Limited()) return;
    // Instances or watches may have been freed since; a full walk tells.
    w.SetLimit(WatchLimit::none, 0);
    if (w.fd < 0) w.TakeInstance();
    if (w.fd >= 0) w.WatchRoot();
}

void TreeWatch::PutBack(const ChangeSet& changes) { m_state->pending.Merge(changes); }

std::vector<FileWrite> TreeWatch::TakeFileWrites() {
    std::vector<FileWrite> taken;
    taken.reserve(m_state->writes.size());
    for (auto& [relative, state] : m_state->writes) taken.push_back({relative, state});
    m_state->writes.clear();
    return taken;
}

WatchLimit TreeWatch::Limit(int* error) const {
    if (error != nullptr) *error = m_state->limitError;
    return m_state->limit;
}

const std::vector<BlindPart>& TreeWatch::BlindParts() const { return m_state->mounts.BlindParts(); }

size_t TreeWatch::WatchedDirectories() const { return m_state->directoryOf.size(); }

const std::string& TreeWatch::Root() const { return m_state->root; }

int TreeWatch::EventDescriptor() const { return m_state->fd; }

int TreeWatch::MountsDescriptor() const { return m_state->mountsFd; }

bool TreeWatch::IsPathWatched() const { return m_state->rootPath.IsWatched(); }
