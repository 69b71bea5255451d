// The names on the way to a watched root, each watched for what can take
// the root away, so that the tree watch hears when the root's path may name
// another directory: a parent renamed, the root moved away and made again,
// a link on the way pointed elsewhere.
//
// Each name of the path is watched itself (a directory, or a link where
// links are followed), for its own move and its removal; a name renamed
// over another removes the one replaced (only an empty directory or a link
// can be, so the path's directories above the root never are). Nothing
// else is watched in the directories above the root, so that files coming
// and going beside the path wake nobody: inotify cannot tell one name's
// events from another's before they are read, and a directory's watch
// hears every entry's own events (IN_ATTRIB) besides its own. Only where
// the path ends early (a name missing, a link refused, no directory) is the
// directory it ended in watched for names coming and going, to hear the
// path come back.
//
// The kernel tells a directory's removal to the directory's own watch once
// nobody holds it any more: a directory that is some shell's working
// directory is removed for the watch when the shell leaves it. A path made
// again meanwhile is followed then, and the whole walk that follows a root
// changed finds what was written in it since.
#pragma once

#include <sys/inotify.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>

#include "PathLookup.h"

class RootPathWatch {
public:
    // Looks root up again, one name at a time, watching each name in
    // instance (an inotify descriptor, or -1 for none) just before it is
    // looked up, so that whatever is done to it from then on is reported.
    // Watches of names the path no longer leads through are let go, unless
    // isTreeWatch claims them for the tree.
    PathWalk Watch(int instance, const std::string& root, unsigned lookupFlags,
                   const std::function<bool(int wd)>& isTreeWatch);

    // Whether e, read from that instance, says that the path may name
    // another directory now.
    bool Concerns(const inotify_event& e);

    // Whether every name of the path is watched, so that no change of it
    // goes unheard; otherwise the path is to be looked up at every poll.
    bool IsWatched() const { return m_watched; }
    void MarkUnwatched() { m_watched = false; }

    // The directories of the path at its last lookup, for mounts on them.
    const std::set<std::string>& Directories() const { return m_directories; }

private:
    struct Watched {
        std::string path;             // as it was watched, for narrowing its mask again
        uint32_t mask = 0;            // what this watch asked for (a tree watch may ask for more)
        bool self = false;            // a name of the path: its own events count
        std::set<std::string> names;  // names awaited in this directory, where the path ended early
    };

    std::unordered_map<int, Watched> m_watches;
    std::set<std::string> m_directories;
    bool m_watched = false;
};
