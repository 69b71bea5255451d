// The collection pass of the Linux programs. It leaves the result directory
// as a full pass would: every file of the tree written since the reference
// time copied flat under its bare name, the later in scan order winning a
// shared name, empty files and files that cannot be read passed over, a
// read-only copy kept. How it gets there differs from the Windows pass:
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

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "HeldDirectory.h"
#include "Pass.h"
#include "TreeScan.h"

class Collector {
public:
    Collector() = default;
    virtual ~Collector() = default;
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // One whole pass. Never throws: errors, memory exhaustion included, end
    // the pass and come back in the outcome.
    PassOutcome Run(const PassRequest& request, PassProgress* progress = nullptr) noexcept;

protected:
    // Lists what the pass copies: the scan of the held tree (ScanTree). The
    // benchmarks stand in for it with a list made beforehand, to time the
    // copies alone.
    virtual ScanEnding ListChanged(const HeldDirectory& root, int64_t since, const FileIdentity& result,
                                   const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed);

private:
    // What a destination was left holding by the copy this collector wrote.
    struct CopyRecord {
        FileState source;   // the file copied, as it was when it was opened
        FileState written;  // the copy, as it stood once in place
        // False when the source may have changed while it was copied, or so
        // close before that its times could not tell: copied again next time.
        bool trusted = false;
    };
    struct Pass;

    void RunPass(const PassRequest& request, PassProgress* progress, PassOutcome& outcome);
    // Sets up what the records mean: they hold for one result directory and
    // one reference time.
    void TakeResult(const HeldDirectory& result, const FileIdentity& identity, int64_t since);

    std::unordered_map<std::string, CopyRecord> m_records;  // by destination name
    FileIdentity m_recordsResult;
    int64_t m_recordsSince = 0;
    bool m_haveRecords = false;
    std::vector<char> m_scratch;  // where the kernel will not copy by itself
};
