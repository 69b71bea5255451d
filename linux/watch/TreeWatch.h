// The tree watch: inotify on every directory of a tree, kept current as
// directories appear, move and vanish, turned into change sets that say
// what changed (ChangeSet.h), and into what the events say of each file's
// writer. It never blocks: Poll reads what the kernel has queued and
// returns; a program waits on its descriptors for the next events.
//
// inotify watches single directories, so the watch holds one per directory
// of the tree. Anything that could hide a change errs on the side of a
// wider set, because a set too wide costs one more look while one too
// narrow loses a file:
//  - a new or moved-in directory is watched at once (with everything already
//    inside it) and marked to be walked whole, so files made in it before
//    its watch existed are found by the pass that follows;
//  - a queue overflow is "everything", and the tree is walked for watches;
//  - the root is the directory its path names now: a target moved away and
//    made again, a directory above it moved or replaced, a link on the way
//    pointed elsewhere (where links are followed), or a file system mounted
//    or unmounted at the target or above it. Every directory that a name of
//    the path is looked up in is watched for what is done to that name; when
//    such an event says the path may name another directory, the path is
//    looked up again, and another directory is watched anew: "everything".
//    Where links are refused, a link found on the path is "everything" too,
//    so that a pass says the tree is out of reach. The names of the path
//    are watched for their own changes alone (RootPathWatch.h), so that
//    files coming and going beside the path wake nothing; while one of them
//    cannot be watched, the path is looked up at every poll, and
//    IsPathWatched says so;
//  - a directory whose watch was refused for want of permission, or whose
//    subdirectories' watches were (readable but not searchable), is walked
//    again when its permissions change;
//  - mounting raises no inotify event, so the mount table is watched too
//    (/proc/self/mountinfo flags changes with POLLPRI, and is read again
//    only then): a change of the mounts at or below the root is
//    "everything";
//  - running out of inotify watches or instances is "everything" at every
//    take, until a take manages to watch the whole tree again.
// Symbolic links are never followed below the root, so no cycle can form.
// Watches are added through descriptors opened below the held root without
// links, so a parent swapped for a link while the tree is walked cannot
// lead the watch out of the tree.
//
// What inotify cannot see is out of reach here as well: a write through a
// shared memory map (reported when it is unmapped), a write through a hard
// link from outside the tree, and changes that another machine, or the
// program behind a FUSE mount, makes below a network or FUSE mount. Those
// parts of the tree are told by their file system's type and listed by
// BlindParts, kept current with the mount table, so that a program can
// look at them at an interval.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChangeSet.h"

// A part of the tree whose changes the kernel does not all see: the root or
// a mount point below it, spelled below the root as it was given, with its
// file system type name ("nfs", "fuse.sshfs" …).
struct BlindPart {
    std::string path;
    std::string relative;  // below the root; "" for the root itself
    std::string type;

    bool operator==(const BlindPart& other) const { return path == other.path && type == other.type; }
};

enum class WatchLimit { none, instances, watches };

// What the events since the last take said of the writer of one file:
// the file made and not closed since (a writer may be about to write it, or
// it is a link or a node, whole at once), written and not closed for
// writing since, or done with (closed after writing, or its name gone or
// replaced).
struct FileWrite {
    enum State { made, writing, done };
    std::string relative;  // below the root
    State state = done;
};

struct TreeWatchOptions {
    // Whether links on the root's own path are followed (as the user named
    // it) or refused, for a root whose path was resolved already.
    bool followLinksToRoot = true;
    // False watches the root alone.
    bool subtree = true;
    // Asked between directories while the tree is walked; true gives up.
    const std::atomic<bool>* stop = nullptr;
    // A directory below the root (relative path) that is neither walked nor
    // watched.
    std::function<bool(const std::string& relative)> isExcluded;
};

class TreeWatch {
public:
    ~TreeWatch();
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    // Arms on the directory that root names. 0, or the system's error
    // number: ECANCELED when the stop flag ended it, or why the root cannot
    // be watched at all (missing, no directory, unreadable).
    static int Arm(const std::string& root, TreeWatchOptions options, std::unique_ptr<TreeWatch>& watch);

    // Reads what the kernel has queued, without blocking. True when there
    // are changes to take (under a limit, always). mountsSignalled: a wait
    // on MountsDescriptor() said that the mount table changed, which that
    // wait has taken from the descriptor.
    bool Poll(bool mountsSignalled = false);
    bool HasChanges() const;
    // The changes gathered since the last take, cleared; under a limit,
    // "everything".
    ChangeSet TakeChanges();
    // Under a limit, tries once more to watch the whole tree, which walks
    // it: instances or watches may have been freed since. It may run on
    // another thread than the polls, while none is made.
    void WatchAgainIfLimited();
    // Gives back changes a pass did not get through, to be taken again with
    // whatever came since.
    void PutBack(const ChangeSet& changes);
    // What the events since the last take said of files' writers, one
    // entry a file (the last word of its events), cleared.
    std::vector<FileWrite> TakeFileWrites();

    // The inotify limit met, with the system's error number (EMFILE, ENFILE
    // or ENOMEM for instances, ENOSPC or ENOMEM for watches).
    WatchLimit Limit(int* error = nullptr) const;
    // As of the last poll.
    const std::vector<BlindPart>& BlindParts() const;
    // How many directories hold a watch of the tree.
    size_t WatchedDirectories() const;
    const std::string& Root() const;

    // The inotify descriptor, readable when events are queued; -1 while no
    // instance could be had.
    int EventDescriptor() const;
    // The mount table, flagged with POLLPRI (and POLLERR) when it changed;
    // -1 without /proc. A wait that sees the flag takes it: the next Poll
    // must be told.
    int MountsDescriptor() const;
    // Whether every name on the root's path is watched; otherwise only a
    // poll finds that the path names another directory, and a program
    // polls at an interval for it.
    bool IsPathWatched() const;

private:
    struct State;
    explicit TreeWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
