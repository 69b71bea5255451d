// The mounts that matter to a tree watch, read from the mount table: those
// at or below the root, those on a directory of the root's path, and which
// parts of the tree lie on file systems whose changes the kernel does not
// all see.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "HeldDirectory.h"
#include "MountTable.h"
#include "TreeWatch.h"

class TreeMounts {
public:
    struct Change {
        bool below = false;          // the mounts at or below the root changed
        bool onPathOrBelow = false;  // those, or the ones on the root's path
    };

    // Reads the table afresh for a root spelled canonicalRoot (without links),
    // whose path leads through pathDirectories.
    void Read(int mountsFd, const std::string& canonicalRoot, const std::set<std::string>& pathDirectories);
    void SetCanonicalRoot(const std::string& canonicalRoot) { m_canonicalRoot = canonicalRoot; }
    // Reads it again and says what changed.
    Change Reread(int mountsFd, const std::set<std::string>& pathDirectories);
    // The root, and the mount points below it, on file systems that inotify
    // does not see every write on; root is the root as given, held its
    // directory.
    void FindBlindParts(const std::string& root, const HeldDirectory& heldRoot);
    const std::vector<BlindPart>& BlindParts() const { return m_blind; }

private:
    void ReadInto(int mountsFd, const std::set<std::string>& pathDirectories, std::vector<MountEntry>& below,
                  std::vector<MountEntry>& onPath);

    std::string m_canonicalRoot;
    std::vector<MountEntry> m_below;   // at or below the root
    std::vector<MountEntry> m_onPath;  // on a directory of the root's path
    std::string m_rootType;            // of the mount that holds the root
    std::vector<BlindPart> m_blind;
};
