#include "RootPathWatch.h"

#include <cerrno>

namespace {

constexpr uint32_t kPathEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// A directory of the path may be one of the tree's too (a root that is a
// link into its own tree), and inotify keeps one watch per directory: its
// mask is only ever added to.
constexpr uint32_t kPathMask = kPathEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;

}  // namespace

PathWalk RootPathWatch::Watch(int instance, const std::string& root, unsigned lookupFlags,
                              const std::function<bool(int wd)>& isTreeWatch) {
    std::unordered_map<int, std::set<std::string>> names;
    std::set<std::string> directories;
    bool watched = true;
    const PathWalk walk = WalkPath(root, lookupFlags, [&](const std::string& directory, const std::string& name) {
        directories.insert(directory);
        const int wd = instance >= 0 ? inotify_add_watch(instance, directory.c_str(), kPathMask) : -1;
        if (wd < 0)
            watched = false;
        else
            names[wd].insert(name);
    });
    // A name that is missing, names no directory or is a link refused is
    // reported when that changes; a refused lookup or a loop of links is
    // not.
    const bool linkRefused = walk.error == ELOOP && (lookupFlags & kLookupNoLinks);
    if (walk.error != 0 && walk.error != ENOENT && walk.error != ENOTDIR && !linkRefused) watched = false;
    for (const auto& entry : m_namesOf)
        if (names.count(entry.first) == 0 && !isTreeWatch(entry.first)) inotify_rm_watch(instance, entry.first);
    m_namesOf = std::move(names);
    m_directories = std::move(directories);
    m_watched = watched;
    return walk;
}

bool RootPathWatch::Concerns(const inotify_event& e) {
    const auto path = m_namesOf.find(e.wd);
    if (path == m_namesOf.end()) return false;
    if (e.mask & IN_IGNORED) {
        m_namesOf.erase(path);
        return true;
    }
    return e.len > 0 && path->second.count(e.name) != 0;
}
