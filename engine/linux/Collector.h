// The collection pass of the Linux programs. It leaves the result directory
// as a full pass would: every file of the tree written later than the
// reference time copied flat under its bare name, the later in scan order
// winning a shared name, empty files and files that cannot be read passed
// over, a read-only copy kept. How it gets there differs from the Windows
// pass:
//  - each change is copied once: for the length of a run it remembers what
//    each destination it wrote holds, and a listed file whose destination
//    still holds exactly it is not copied again;
//  - every copy is whole or not there: written to a temporary file and
//    renamed over its destination, never cut in place;
//  - a copy's permissions are never wider than its source's;
//  - bytes move in the kernel, in bounded memory, for files of any size;
//  - target and result are held open for the pass and everything is
//    reached relative to them, and a result that is the tree or lies in it
//    (by device and inode, whatever its path says) gets nothing.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "HeldDirectory.h"
#include "Pass.h"
#include "TreeScan.h"

class CCollector {
public:
    CCollector() = default;
    virtual ~CCollector() = default;
    CCollector(const CCollector&) = delete;
    CCollector& operator=(const CCollector&) = delete;

    // One whole pass. Never throws: errors, memory exhaustion included, end
    // the pass and come back in the outcome.
    PassOutcome Run(const PassRequest& request, CPassProgress* pProgress = nullptr) noexcept;

protected:
    // Lists what the pass copies: the scan of the held tree (ScanTree). The
    // benchmarks stand in for it with a list made beforehand, to time the
    // copies alone.
    virtual ScanEnding ListChanged(const CHeldDirectory& root, const CTime& since, const CFileIdentity& result,
                                   const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed);

private:
    // What a destination was left holding by the copy this collector wrote.
    struct CopyRecord {
        CFileState source;   // the file copied, as it was when it was opened
        CFileState written;  // the copy, as it stood once in place
        // False when the source may have changed while it was copied, or so
        // close before that its times could not tell: copied again next time.
        bool bTrusted = false;
    };
    struct Pass;

    void RunPass(const PassRequest& request, CPassProgress* pProgress, PassOutcome& outcome);
    // Sets up what the records mean: they hold for one result directory and
    // one reference time.
    void TakeResult(const CHeldDirectory& result, const CFileIdentity& identity, const CTime& since);

    std::unordered_map<std::string, CopyRecord> m_records;  // by destination name
    CFileIdentity m_recordsResult;
    CTime m_recordsSince;
    bool m_bHaveRecords = false;
    std::vector<char> m_scratch;  // where the kernel will not copy by itself
};

// The permission bits of a copy of a file with nSourceMode: read and write
// for its owner always (a copy is not read-only, as no attribute is carried
// over), read and write for group and others only where the source grants
// them and the umask lets them, never execute or a special bit.
unsigned int CopyMode(unsigned int nSourceMode, unsigned int nUmask);

// Whether a copy made from a source whose change time was nChanged, with
// the file system's clock at startedAt before the source was opened, shows
// the source as it stands: a change made after startedAt gets a later
// change time. Not so where file times keep whole seconds only (a change
// time with no fraction says so, or is a rare chance): there the change
// must lie two seconds back, the coarsest times in use. Kernels before 6.13
// stamp changes from a clock that moves in ticks of a few milliseconds, so
// a change in the same tick as startedAt is not settled either.
bool IsSettledBefore(int64_t nChanged, int64_t startedAt);
