// The copies of one pass. Once the winner of a name is known, names are
// independent, so their copies run on a few workers (the machine's cores,
// at most four): each is made below the held root, whole through a
// temporary file, in bounded memory, and a stop is heard within moments.
// The workers change nothing the pass shares; what each copy did comes
// back in its job, which the pass takes in the jobs' order, so its outcome
// is what one worker would give.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FileState.h"
#include "HeldDirectory.h"
#include "Pass.h"
#include "TreeIndex.h"

// A copy as it was left in place, and what it was made from.
struct MadeCopy {
    FileState source;  // the file copied, as it was when it was opened
    std::string sourceRelative;
    FileState written;  // the copy, as it stood once in place
    // False when the source may have changed while it was copied, or so
    // close before that its times could not tell.
    bool trusted = false;
};

struct CopyJob {
    std::string name;
    // The name's candidates as the index holds them, unchanged while the
    // job lives, and their places there in order of preference.
    const CandidateList* candidates = nullptr;
    std::vector<uint32_t> order;
    size_t Count() const { return order.size(); }
    const Candidate& At(size_t k) const { return (*candidates)[order[k]]; }
    // The candidate whose copy found no room when it was tried last, and
    // whether the room left now could take it: while it could not, it is
    // not tried again.
    bool haveRoomWait = false;
    FileState roomWaitSource;
    bool roomWaitMayFit = true;
    // The copy the collector last made there, when that is known and
    // trusted.
    bool haveRecord = false;
    MadeCopy record;
    // What the destination holds, once the job has looked at it.
    bool destinationLooked = false;
    FileState destination;
    bool destinationIsFile = false;

    enum class Result {
        notRun,              // a stop came first
        upToDate,            // the destination holds the candidate at kept
        made,                // the candidate at kept was copied: copy
        nothing,             // no candidate could be read (or none was there any more)
        waitingForRoom,      // the candidate at kept waits for room
        failed,              // the candidate at kept could not be copied: error
        destinationKept,     // the destination is something no copy replaces: left as it is
        destinationForGood,  // the destination became something no copy replaces
        stopped,             // a stop ended it in the middle; nothing was left half made
    };
    Result result = Result::notRun;
    size_t kept = 0;
    MadeCopy copy;
    uint64_t bytes = 0;
    int error = 0;
    std::string errorPath;
    FileState failedSource;  // the source as it was opened (or listed), for a failed copy
    // The candidates tried before the one kept whose permissions refused
    // reading them: their places in order, and the errors.
    std::vector<std::pair<size_t, int>> unreadable;
};

struct CopyContext {
    const HeldDirectory& target;
    const HeldDirectory& result;
    const std::string& targetPath;  // for the paths the progress and the errors name
    const std::string& resultPath;
    unsigned int umask = 0;
    const std::vector<std::string>& unwatched;  // PassRequest's: copies there need a settled source
    int64_t unwatchedSettle = 0;
    PassProgress* progress = nullptr;  // called one at a time, from any worker
};

// The number of workers copies run on here.
int CopyWorkers();
// Runs the jobs on up to workers threads (1: on this one).
void RunCopyJobs(std::vector<CopyJob>& jobs, const CopyContext& context, int workers);
