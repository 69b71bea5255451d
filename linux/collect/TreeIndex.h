// What the collector knows of the tree between passes: each directory it
// could read, with its subdirectories and its candidates (regular files
// written since the reference time), and for each bare name the candidates
// that share it. A pass brings it up to date with a walk of the whole tree,
// or, where a change set says what changed, by walking, listing or looking
// at only that; either way it says which names may now be settled
// otherwise. Everything is reached below the held root without following a
// link, and only one directory besides the root is held at a time by each
// thread that lists (a large subtree is listed on a few), so no depth of
// tree runs out of descriptors.
//
// A write through one name of a file with several (hard links) is an event
// for that name only; the index knows every name of such files in the tree
// and looks at the others too. When a file has more names than the index
// knows (a link made since the last walk), the whole tree is walked again,
// once; names it still cannot find lie outside the tree, where no event
// reaches.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ChangeSet.h"
#include "Exclusions.h"
#include "HeldDirectory.h"

struct Candidate {
    std::string relative;  // below the root, '/' between names
    FileState state;       // as the last look saw it

    const char* Name() const;
};

// What a walk is for: the rules of what counts, and what it may not meet.
struct WalkRules {
    int64_t since = 0;  // the reference time
    const Exclusions* exclusions = nullptr;
    FileIdentity result;  // a directory of the tree that is the result directory ends the walk
    std::function<bool()> isStopRequested;
    // How many directories of a large subtree may be listed side by side.
    int listers = 1;
};

enum class WalkEnding {
    complete,
    stopped,    // isStopRequested said so
    resultMet,  // a directory of the tree is the result directory (a bind mount, say)
};

class TreeIndex {
public:
    // Forgets everything: the next update walks the whole tree.
    void Clear();
    bool IsEmpty() const { return m_directories.empty(); }

    // Walks the whole tree afresh. Every name with a candidate, before or
    // after, is put in touched.
    WalkEnding Rebuild(const HeldDirectory& root, const WalkRules& rules, std::set<std::string>& touched);
    // Brings the index up to date with what changes says changed (which is
    // not "everything"); the names whose candidates may differ, or whose
    // files were named at all, are put in touched.
    WalkEnding Update(const HeldDirectory& root, const ChangeSet& changes, const WalkRules& rules,
                      std::set<std::string>& touched);

    // The candidates of a bare name; null for none.
    const std::vector<Candidate>* CandidatesOf(const std::string& name) const;
    // Every name with a candidate.
    std::vector<std::string> Names() const;
    size_t Directories() const { return m_directories.size(); }
    size_t Candidates() const { return m_candidates; }
    // Directories listed since the index was made: what passes cost the file
    // system.
    uint64_t DirectoriesListed() const { return m_listed; }

private:
    struct Directory {
        std::vector<std::string> subdirectories;  // names
        std::vector<std::string> candidates;      // names of the candidates in it
        std::vector<std::string> linked;          // names of its files with more than one name, candidates or not
    };
    struct Walk;

    std::unordered_map<std::string, Directory> m_directories;  // by path below the root; "" is the root
    std::unordered_map<std::string, std::vector<Candidate>> m_byName;
    // The names in the tree of each file that has several, and how many it
    // has in all.
    struct Linked {
        std::vector<std::string> names;
        uint32_t links = 0;
    };
    std::unordered_map<FileIdentity, Linked, FileIdentityHash> m_linked;
    std::unordered_map<std::string, FileIdentity> m_linkOf;  // by path below the root
    // Files with names outside the tree, found so by a whole walk: no walk
    // finds those names.
    std::unordered_set<FileIdentity, FileIdentityHash> m_namedOutside;
    size_t m_candidates = 0;
    uint64_t m_listed = 0;
};
