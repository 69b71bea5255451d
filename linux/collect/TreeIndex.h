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
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ChangeSet.h"
#include "Exclusions.h"
#include "HeldDirectory.h"

// A file of the tree written since the reference time, as the index holds
// it under its bare name: the directory it lies in, and its state.
struct Candidate {
    // The path below the root of the directory it lies in ("" for the
    // root), held once by the index for all the files in it: valid while
    // the index is not updated.
    const std::string* directory = nullptr;
    FileState state;  // as the last look saw it
};

// The candidates of one name. Most names have one, held in place; more are
// held apart, without room to spare once a walk has made them.
class CandidateList {
public:
    CandidateList() {}
    ~CandidateList() { Release(); }
    CandidateList(const CandidateList& other) { *this = other; }
    CandidateList& operator=(const CandidateList& other);
    CandidateList(CandidateList&& other) noexcept { *this = std::move(other); }
    CandidateList& operator=(CandidateList&& other) noexcept;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Candidate* begin() { return Data(); }
    Candidate* end() { return Data() + m_size; }
    const Candidate* begin() const { return Data(); }
    const Candidate* end() const { return Data() + m_size; }
    Candidate& operator[](size_t k) { return Data()[k]; }
    const Candidate& operator[](size_t k) const { return Data()[k]; }
    const Candidate& front() const { return Data()[0]; }

    void push_back(const Candidate& candidate);
    // Removes those in directory; how many went.
    size_t RemoveIn(const std::string* directory);
    // Gives back the room a walk left over.
    void ShrinkToFit();

private:
    bool InPlace() const { return m_capacity <= 1; }
    Candidate* Data() { return InPlace() ? &m_one : m_many; }
    const Candidate* Data() const { return InPlace() ? &m_one : m_many; }
    void Reserve(uint32_t capacity);
    void Release();

    uint32_t m_size = 0;
    uint32_t m_capacity = 1;  // 1: in place
    union {
        Candidate m_one{};
        Candidate* m_many;
    };
};

// The path below the root of name's candidate in its directory.
std::string RelativeOf(const Candidate& candidate, const std::string& name);
// Whether, of two candidates of name, a is collected rather than b
// (CollectionRules.h).
bool IsPreferredOf(const std::string& name, const Candidate& a, const Candidate& b);

// What a walk is for: the rules of what counts, and what it may not meet.
struct WalkRules {
    int64_t since = 0;  // the reference time
    const Exclusions* exclusions = nullptr;
    FileIdentity result;  // a directory of the tree that is the result directory ends the walk
    std::function<bool()> isStopRequested;
    // How many directories of a large subtree may be listed side by side.
    int listers = 1;
};

// A directory of the tree that an update could not look into, and why.
struct WalkTrouble {
    std::string relative;  // below the root
    int error = 0;         // the system's error number
    // For one whose permissions refuse it: met so, unchanged, by an update
    // before this one.
    bool repeated = false;
};

enum class WalkEnding {
    complete,
    stopped,    // isStopRequested said so
    resultMet,  // a directory of the tree is the result directory (a bind mount, say)
};

class TreeIndex {
public:
    TreeIndex() = default;
    // Candidates point into the index: it moves whole, and is never copied.
    TreeIndex(TreeIndex&&) = default;
    TreeIndex& operator=(TreeIndex&&) = default;
    TreeIndex(const TreeIndex&) = delete;
    TreeIndex& operator=(const TreeIndex&) = delete;

    // Forgets everything: the next update walks the whole tree.
    void Clear();
    bool IsEmpty() const { return m_directories.empty(); }

    // Walks the whole tree afresh. Every name with a candidate, before or
    // after, is put in touched; without touched, every name may now be
    // settled otherwise, and none is named.
    WalkEnding Rebuild(const HeldDirectory& root, const WalkRules& rules, std::set<std::string>& touched);
    WalkEnding Rebuild(const HeldDirectory& root, const WalkRules& rules);
    // Brings the index up to date with what changes says changed (which is
    // not "everything"); the names whose candidates may differ, or whose
    // files were named at all, are put in touched.
    WalkEnding Update(const HeldDirectory& root, const ChangeSet& changes, const WalkRules& rules,
                      std::set<std::string>& touched);

    // The candidates of a bare name; null for none.
    const CandidateList* CandidatesOf(const std::string& name) const;
    // Every name with a candidate, with its candidates: unchanged while the
    // index is not updated. The names are hashed again where the table
    // grows rather than held with their hashes: a name's entry is most of
    // what a candidate costs.
    struct NameHash {
        size_t operator()(const std::string& name) const noexcept { return std::hash<std::string>()(name); }
    };
    using ByName = std::unordered_map<std::string, CandidateList, NameHash>;
    const ByName& Named() const { return m_byName; }
    std::vector<std::string> Names() const;
    size_t Directories() const { return m_directories.size(); }
    size_t Candidates() const { return m_candidates; }
    // Directories listed since the index was made: what passes cost the file
    // system.
    uint64_t DirectoriesListed() const { return m_listed; }

    // What the last update could not look into. Directories whose
    // permissions refuse reading them (or looking at their files) are held
    // as holding nothing, as a full walk would find them. Those that
    // something else kept it from (a shortage of descriptors or memory, an
    // input error) are failures: what the index knew of them stays, and the
    // next update looks at them again.
    const std::vector<WalkTrouble>& Unreadable() const { return m_lastUnreadable; }
    const std::vector<WalkTrouble>& Failures() const { return m_lastFailures; }
    // Whether a failure left part of the tree unknown: a directory that
    // could not be walked or listed may hold files of any name, so no name
    // can be told to hold its newest file until it is.
    bool IsIncomplete() const;
    // Whether the files of name that a failure kept from being looked at
    // may differ from what the index holds of them.
    bool IsUnlooked(const std::string& name) const;

private:
    // Rebuild, with what was told of unreadable directories kept to
    // compare with.
    WalkEnding WalkWhole(const HeldDirectory& root, const WalkRules& rules, std::set<std::string>* touched);

    struct Directory {
        std::vector<std::string> subdirectories;  // names
        // The names of the candidates in it, as m_byName holds them.
        std::vector<const std::string*> candidates;
        std::vector<std::string> linked;  // names of its files with more than one name, candidates or not
    };
    struct Walk;

    // By path below the root ("" is the root): a candidate points to its
    // directory's path here, and a directory to its candidates' names in
    // m_byName, whose nodes stay where they are while they are there.
    std::unordered_map<std::string, Directory> m_directories;
    ByName m_byName;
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
    // The directories found unreadable, as they were then, by path below
    // the root; and what failures kept the last update from, for the next.
    std::map<std::string, FileState> m_unreadable;
    ChangeSet m_again;
    std::vector<WalkTrouble> m_lastUnreadable;
    std::vector<WalkTrouble> m_lastFailures;
    size_t m_candidates = 0;
    uint64_t m_listed = 0;
};
