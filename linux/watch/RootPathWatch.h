// The directories on the way to a watched root, each watched for a name
// that appears, goes or is replaced there, so that the tree watch hears
// when the root's path may name another directory: a parent renamed, the
// root moved away and made again, a link on the way pointed elsewhere.
#pragma once

#include <sys/inotify.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>

#include "PathLookup.h"

class RootPathWatch {
public:
    // Looks root up again, one name at a time, watching each directory in
    // instance (an inotify descriptor, or -1 for none) before a name is
    // looked up in it, so that whatever is done to those names from then on
    // is reported. Watches of directories the path no longer leads through
    // are let go, unless isTreeWatch claims them for the tree.
    PathWalk Watch(int instance, const std::string& root, unsigned lookupFlags,
                   const std::function<bool(int wd)>& isTreeWatch);

    // Whether e, read from that instance, says that the path may name
    // another directory now.
    bool Concerns(const inotify_event& e);

    // Whether every directory of the path is watched, so that no change of
    // it goes unheard; otherwise the path is to be looked up at every poll.
    bool IsWatched() const { return m_watched; }
    void MarkUnwatched() { m_watched = false; }

    // The directories of the path at its last lookup, for mounts on them.
    const std::set<std::string>& Directories() const { return m_directories; }

private:
    std::unordered_map<int, std::set<std::string>> m_namesOf;  // watch -> the names looked up in its directory
    std::set<std::string> m_directories;
    bool m_watched = false;
};
