// inotify keeps one watch per inode in an instance, and a directory of the
// path may be one of the tree's too (a root that is a link into its own
// tree): masks are added with IN_MASK_ADD, and a watch that asked for more
// at an earlier lookup (names awaited where the path ended early) is
// narrowed again by adding its mask anew, unless the tree holds it.
#include "RootPathWatch.h"

#include <cerrno>

namespace {

// A name's own events: moved away, or removed (renamed over, too). Not
// IN_ATTRIB: a directory's watch tells it of every entry in it as well.
constexpr uint32_t kSelfEvents = IN_MOVE_SELF | IN_DELETE_SELF;
// Names coming and going in the directory where the path ended early.
constexpr uint32_t kNameEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

std::string Below(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

}  // namespace

PathWalk RootPathWatch::Watch(int instance, const std::string& root, unsigned lookupFlags,
                              const std::function<bool(int wd)>& isTreeWatch) {
    std::unordered_map<int, Watched> next;
    std::set<std::string> directories;
    bool watched = true;
    // Watches path (a link itself, not what it names) for events; -1 when
    // it cannot be, with errno saying why.
    auto add = [&](const std::string& path, uint32_t events) {
        if (instance < 0) {
            errno = EBADF;
            return -1;
        }
        const int wd = inotify_add_watch(instance, path.c_str(), events | IN_DONT_FOLLOW | IN_MASK_ADD);
        if (wd >= 0) {
            Watched& w = next[wd];
            w.path = path;
            w.mask |= events;
        }
        return wd;
    };
    auto awaitName = [&](const std::string& directory, const std::string& name) {
        const int wd = add(directory, kNameEvents);
        if (wd < 0) {
            watched = false;
            return;
        }
        next[wd].names.insert(name);
    };
    std::string lastDirectory, lastName;
    const PathWalk walk = WalkPath(root, lookupFlags, [&](const std::string& directory, const std::string& name) {
        directories.insert(directory);
        lastDirectory = directory;
        lastName = name;
        const std::string component = Below(directory, name);
        int wd = add(component, kSelfEvents);
        if (wd < 0 && errno == ENOENT) {
            // Heard when it comes; and if it came just now, watched itself.
            awaitName(directory, name);
            wd = add(component, kSelfEvents);
            if (wd < 0 && errno == ENOENT) return;
        }
        if (wd < 0) {
            watched = false;
            return;
        }
        next[wd].self = true;
    });
    // A name that is missing, names no directory or is a link refused is
    // reported when that changes; a refused lookup or a loop of links is
    // not.
    const bool linkRefused = walk.error == ELOOP && (lookupFlags & kLookupNoLinks);
    if (walk.error == ENOTDIR || linkRefused) awaitName(lastDirectory, lastName);
    if (walk.error != 0 && walk.error != ENOENT && walk.error != ENOTDIR && !linkRefused) watched = false;

    for (const auto& [wd, w] : next) {
        if (isTreeWatch(wd)) continue;
        const auto before = m_watches.find(wd);
        if (before == m_watches.end() || (before->second.mask & ~w.mask) == 0) continue;
        const int again = inotify_add_watch(instance, w.path.c_str(), w.mask | IN_DONT_FOLLOW);
        if (again == wd) continue;
        // The path names another one since: it is looked up again.
        if (again >= 0 && next.count(again) == 0 && !isTreeWatch(again)) inotify_rm_watch(instance, again);
        watched = false;
    }
    for (const auto& entry : m_watches)
        if (next.count(entry.first) == 0 && !isTreeWatch(entry.first)) inotify_rm_watch(instance, entry.first);
    m_watches = std::move(next);
    m_directories = std::move(directories);
    m_watched = watched;
    return walk;
}

bool RootPathWatch::Concerns(const inotify_event& e) {
    const auto it = m_watches.find(e.wd);
    if (it == m_watches.end()) return false;
    if (e.mask & IN_IGNORED) {
        m_watches.erase(it);
        return true;
    }
    if (e.len == 0) return it->second.self && (e.mask & (kSelfEvents | IN_UNMOUNT));
    return it->second.names.count(e.name) != 0;
}
