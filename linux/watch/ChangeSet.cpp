/*
 * Keeps the marks in a map keyed by directory path relative to the root, and answers from it
 * whether a path was touched. The Mark methods make a directory's entry on first use and add to
 * it; Names splits a path at its last slash, looks for the file's own mark, then climbs the
 * parents for a subtree mark. "Everything" is kept apart from the map, so directory marks are
 * still gathered beside it.
 */
#include "ChangeSet.h"

const char* ReasonName(EverythingReason reason) {
    switch (reason) {
    case EverythingReason::none:
        return "none";
    case EverythingReason::overflow:
        return "overflow";
    case EverythingReason::rootChanged:
        return "root changed";
    case EverythingReason::mountChanged:
        return "mount changed";
    case EverythingReason::limit:
        return "limit";
    case EverythingReason::polled:
        return "polled";
    case EverythingReason::armed:
        return "armed";
    }
    return "unknown";
}

std::string JoinRelative(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

std::string ParentOfRelative(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool ChangeSet::Covers(const std::string& relative) const { return IsEverything() || Names(relative); }

bool ChangeSet::Names(const std::string& relative) const {
    const std::string directory = ParentOfRelative(relative);
    const auto own = m_directories.find(directory);
    // For "a/b/c.txt" the directory is "a/b" and substr(4) gives "c.txt"; a name in the root has
    // no slash to skip, hence the 0.
    if (own != m_directories.end() &&
        own->second.files.count(relative.substr(directory.empty() ? 0 : directory.size() + 1)))
        return true;
    // Its directory or one above it walked whole.
    for (std::string above = directory;; above = ParentOfRelative(above)) {
        const auto it = m_directories.find(above);
        // From "a/b" this tries "a/b", "a", then "", so the root's own entry is tested before the
        // loop ends.
        if (it != m_directories.end() && it->second.subtree) return true;
        if (above.empty()) return false;
    }
}

void ChangeSet::MarkEverything(EverythingReason reason) {
    // Passing none changes nothing, which Merge relies on.
    if (m_everything == EverythingReason::none) m_everything = reason;
}

void ChangeSet::MarkFile(const std::string& directory, const std::string& name) {
    m_directories[directory].files.insert(name);
}

void ChangeSet::MarkListing(const std::string& directory) { m_directories[directory].listing = true; }

void ChangeSet::MarkSubtree(const std::string& directory) { m_directories[directory].subtree = true; }

bool ChangeSet::UnmarkFile(const std::string& relative) {
    const std::string directory = ParentOfRelative(relative);
    const auto it = m_directories.find(directory);
    if (it == m_directories.end()) return false;
    DirectoryChange& change = it->second;
    if (change.files.erase(relative.substr(directory.empty() ? 0 : directory.size() + 1)) == 0) return false;
    // An entry left without marks must go, since IsEmpty counts a set with any entry as changed.
    if (!change.listing && !change.subtree && change.files.empty()) m_directories.erase(it);
    return true;
}

void ChangeSet::Merge(const ChangeSet& other) {
    MarkEverything(other.m_everything);
    for (const auto& [directory, change] : other.m_directories) {
        DirectoryChange& mine = m_directories[directory];
        mine.listing = mine.listing || change.listing;
        mine.subtree = mine.subtree || change.subtree;
        mine.files.insert(change.files.begin(), change.files.end());
    }
}
