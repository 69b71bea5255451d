// The collection pass of the Linux programs. After every pass, each name
// that a fresh full pass with the same reference time (and exclusions)
// would write holds exactly the bytes that pass would write: of the files
// of the tree written since the reference time that share a bare name, the
// newest (CollectionRules.h) that can be read, copied flat under that name
// (an empty file as an empty copy); a destination a full pass could not open (a directory,
// a link, a read-only file) kept as it is. How it gets there:
//  - it keeps an index of the tree (TreeIndex.h) and, given what changed,
//    looks again at only that: a pass costs what changed, not the tree;
//  - each change is copied once: for the length of a run it remembers what
//    each destination it wrote holds, and a name whose destination still
//    holds exactly its file is not copied again; a copy made while its
//    source may have been written is not trusted (an event for the file
//    after the copy began, or, where no event reports, a change too close
//    before it) and is made again;
//  - every copy is whole or not there: made as a temporary file and put in
//    place over its destination, never cut in place;
//  - a copy's permissions are its source's less the umask, never read-only
//    for its owner, never with a special bit;
//  - bytes move in the kernel, in bounded memory, for files of any size;
//  - target and result are held open for the pass and everything is
//    reached relative to them without a link; a result that is the tree or
//    lies in it (by device and inode, whatever its path says) gets nothing;
//  - a file whose permissions refuse reading it gives way to the next
//    newest of its name, and is named (once while it stays so) and counted
//    among the files not collected; so is a directory that cannot be read,
//    which holds nothing for the pass;
//  - a file that cannot be copied for anything else (a shortage of
//    descriptors or memory, an input error) is an error of the pass, named,
//    and no other file of its name stands in for it; the others go on
//    being collected. It is tried again by the next pass, and one too
//    large for the room left once the room could take it. A directory of
//    the tree that cannot be walked so is an error too; until a pass walks
//    it, no name is settled, for it may hold a newer file of any.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CopyJobs.h"
#include "HeldDirectory.h"
#include "Pass.h"
#include "ResultWatch.h"
#include "TreeIndex.h"

// The room a file system has left: bytes and files (inodes) that an
// unprivileged writer may still take; UINT64_MAX where it cannot be told.
struct Room {
    uint64_t bytes = UINT64_MAX;
    uint64_t files = UINT64_MAX;
};
Room RoomIn(const HeldDirectory& directory);
Room RoomAt(const std::string& path);

class Collector {
public:
    Collector() = default;
    virtual ~Collector() = default;
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // One pass. Never throws: errors, memory exhaustion included, come back
    // in the outcome.
    PassOutcome Run(const PassRequest& request, PassProgress* progress = nullptr) noexcept;

    // Whether a file waits for room in the result directory, and whether a
    // result directory with room left could now take one of them: then a
    // pass is due.
    bool IsWaitingForRoom() const { return !m_roomWaits.empty(); }
    bool CouldTakeAWaitingFile(const Room& room) const;
    // Files not collected now because a newer file of the same name is.
    int NotKeptNow() const { return m_notKeptNow; }
    const TreeIndex& Index() const { return m_index; }

    // What a destination was left holding by the copy this collector
    // wrote; one not trusted is copied again the next time its name is
    // settled.
    using CopyRecord = MadeCopy;

    // How many workers copies run on; by default the machine's cores, at
    // most four.
    void SetCopyWorkers(int workers) { m_workers = workers < 1 ? 1 : workers; }

    const std::unordered_map<std::string, CopyRecord>& Records() const { return m_records; }
    // Takes records a run before this one left for the result directory
    // result and the reference time since: they hold while a pass finds
    // both the same.
    void RestoreRecords(const FileIdentity& result, int64_t since,
                        const std::vector<std::pair<std::string, CopyRecord>>& records);
    // Whether the records changed since MarkRecordsKept, and which: every
    // one at once (they were replaced, all lost their trust together, or
    // more than half of them changed), or those of ChangedRecordNames (a
    // name without a record now lost it). A keeper of the records writes
    // only what changed.
    bool RecordsChanged() const { return m_allRecordsChanged || !m_changedRecords.empty(); }
    bool AllRecordsChanged() const { return m_allRecordsChanged; }
    const std::unordered_set<std::string>& ChangedRecordNames() const { return m_changedRecords; }
    void MarkRecordsKept() {
        m_allRecordsChanged = false;
        m_changedRecords.clear();
    }
    const FileIdentity& ResultIdentity() const { return m_result; }

    // A file whose copy found no room: when and how much it wanted.
    struct RoomWait {
        FileState source;
        uint64_t wanted = 0;  // bytes; UINT64_MAX where no room will ever do (too large a file)
        Room atFailure;
        int64_t failedAt = 0;  // nanoseconds on the monotonic clock

        // Room that could take it now: as much as it wants, a file to put
        // it in, and more of one or the other than there was when it failed
        // (the free space does not tell a quota, which a while tells).
        bool MayFit(const Room& now, int64_t monotonicNow) const;
    };
    // The waits for room as values, for a program that decides on another
    // thread when a pass is due, and whether room could take one of them.
    std::vector<RoomWait> RoomWaits() const;
    static bool CouldTakeOneOf(const std::vector<RoomWait>& waits, const Room& room);

protected:
    // Brings the index up to date with the tree: a walk of the whole tree,
    // or of what changes names, which puts the names that may now be
    // settled otherwise in touched (a whole walk need not: every name of
    // the index is settled after it). The benchmarks stand in for it with
    // an index made from a list, to time the copies alone.
    virtual WalkEnding UpdateIndex(TreeIndex& index, const HeldDirectory& root, const ChangeSet* changes,
                                   const WalkRules& rules, std::set<std::string>& touched);

private:
    struct Pass;

    void RunPass(const PassRequest& request, PassProgress* progress, PassOutcome& outcome);
    // Makes the copies of one batch of planned names.
    void CopyBatch(std::vector<CopyJob>& jobs, const CopyContext& context) const;
    // Sets up what the records, the index and the waits mean: they hold
    // for one target, one result directory, one reference time and one set
    // of exclusions.
    void TakeDirectories(const HeldDirectory& result, const FileIdentity& resultIdentity,
                         const FileIdentity& targetIdentity, const PassRequest& request);
    void NoteRecordChanged(const std::string& name);
    void NoteAllRecordsChanged() {
        m_allRecordsChanged = true;
        m_changedRecords.clear();
    }

    TreeIndex m_index;
    std::unordered_map<std::string, CopyRecord> m_records;  // by destination name
    std::unordered_map<std::string, PassError> m_failed;    // by destination name: the last pass's errors
    std::unordered_map<std::string, RoomWait> m_roomWaits;  // by destination name
    // The errors of the last pass that no name stands for (a directory of
    // the tree), by path.
    std::map<std::string, int> m_pathFailures;
    // Of a name with files left out for a newer one: the file kept when
    // they were told, and the files left out (by PathKey, sorted), so that
    // each pair is told once and each file counted once as it is left out.
    struct NotKept {
        std::string kept;
        std::vector<uint64_t> files;
    };
    std::unordered_map<std::string, NotKept> m_notKept;
    int m_notKeptNow = 0;
    // Of a name: the files newer than the one collected that could not be
    // read, as they were when they were told.
    std::unordered_map<std::string, std::vector<std::pair<uint64_t, FileState>>> m_unreadableFiles;
    std::set<std::string> m_unsettled;  // names a pass that ended early did not get to
    ResultWatch m_resultWatch;
    FileIdentity m_result;
    FileIdentity m_target;
    int64_t m_since = 0;
    Exclusions m_exclusions;
    bool m_haveDirectories = false;
    // What changed in the records since they were last kept.
    bool m_allRecordsChanged = false;
    std::unordered_set<std::string> m_changedRecords;
    int m_workers = CopyWorkers();
    std::vector<char> m_scratch;  // where the kernel will not copy by itself
};
