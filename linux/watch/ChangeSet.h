// What changed below a watched root since the changes were last taken: the
// directories (relative to the root, "" for the root itself) whose listing
// changed, those whose whole subtree must be walked, and the files named
// by their events; or "everything", with the reason, where the events
// cannot say what changed.
#pragma once

#include <map>
#include <set>
#include <string>

enum class EverythingReason {
    none,
    overflow,      // the kernel's event queue overflowed: events were lost
    rootChanged,   // the root's path names another directory, or its watch was lost
    mountChanged,  // a file system was mounted or unmounted at or below the root
    limit,         // an inotify limit keeps part of the tree unwatched
    polled,        // a look at the whole tree was asked for, without an event
    armed,         // the tree watch was armed anew: what changed before has no event
};

// The reason's name, for logs and tests: "overflow", "root changed" …
const char* ReasonName(EverythingReason reason);

struct DirectoryChange {
    bool listing = false;         // names came or went: list it again
    bool subtree = false;         // walk it and everything below it: it appeared, moved in, or its permissions changed
    std::set<std::string> files;  // names of entries whose file changed, came or went
};

class ChangeSet {
public:
    bool IsEmpty() const { return m_everything == EverythingReason::none && m_directories.empty(); }
    bool IsEverything() const { return m_everything != EverythingReason::none; }
    // The first reason met; everything stays everything until taken.
    EverythingReason Everything() const { return m_everything; }
    const std::map<std::string, DirectoryChange>& Directories() const { return m_directories; }
    // True when a change set names the file relative (its directory's files,
    // its directory's subtree or one above it, or everything).
    bool Covers(const std::string& relative) const;
    // The same, "everything" aside: whether an event named the file.
    bool Names(const std::string& relative) const;

    void MarkEverything(EverythingReason reason);
    void MarkFile(const std::string& directory, const std::string& name);
    void MarkListing(const std::string& directory);
    void MarkSubtree(const std::string& directory);
    // Takes back the file's own mark (relative below the root), as if no
    // event had named it; a mark of its directory's subtree, or
    // "everything", still covers it. True when it was marked.
    bool UnmarkFile(const std::string& relative);
    // Adds what other holds.
    void Merge(const ChangeSet& other);
    void Clear() { *this = ChangeSet(); }

private:
    EverythingReason m_everything = EverythingReason::none;
    std::map<std::string, DirectoryChange> m_directories;
};

// The relative path of name in directory ("" is the root).
std::string JoinRelative(const std::string& directory, const std::string& name);
// The directory part of a relative path ("" for a name in the root).
std::string ParentOfRelative(const std::string& relative);
