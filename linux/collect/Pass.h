// One collection pass of the Linux programs as values: what it is asked to
// do, what it tells while it runs, and what it did. A pass never throws; its
// errors come back in its outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChangeSet.h"
#include "Exclusions.h"

struct PassRequest {
    std::string target;  // the watched tree's root: absolute, with no link in it
    std::string result;  // where the copies go: absolute, with no link in it
    int64_t since = 0;   // the reference time, in nanoseconds since 1970
    // What changed since the last pass, as the tree watch saw it; none for
    // a pass that looks at the whole tree without knowing what changed.
    std::optional<ChangeSet> changes;
    // Parts of the tree (paths below the root, "" for all of it) whose
    // changes no event reports: a copy of a file there is trusted to hold it
    // only when the file changed at least unwatchedSettle nanoseconds before
    // the copy began.
    std::vector<std::string> unwatched;
    int64_t unwatchedSettle = 0;
    Exclusions exclusions;
};

// A pass over the whole tree, with nothing known of what changed and
// nothing left out.
inline PassRequest WholeTreePass(std::string target, std::string result, int64_t since) {
    PassRequest request;
    request.target = std::move(target);
    request.result = std::move(result);
    request.since = since;
    return request;
}

// A file that could not be collected, and why.
struct PassError {
    enum Kind { none, file, memory };
    Kind kind = none;
    int error = 0;          // the system's error number, for a file error
    std::string path;       // the source that could not be read, or the copy that could not be written
    bool repeated = false;  // the same error for the same file as in the pass before
};

struct PassOutcome {
    enum Ending {
        completed,      // every file was taken, or is waiting for room it cannot have yet
        stopped,        // a stop request ended it early; every copy made is whole
        noResult,       // the result directory is missing: nothing was scanned
        resultRefused,  // the result directory may not take copies (refusal says why): nothing was copied
        targetRefused,  // the target's path leads through a link made after it was chosen: nothing was scanned
        failed,         // files could not be collected (errors says which), or memory ran out
    };
    enum Refusal {
        inTree,       // it is the tree or lies inside it
        throughLink,  // its path leads through a link that was not there when it was chosen
    };
    Ending ending = completed;
    Refusal refusal = inTree;
    int listed = 0;    // candidates looked at
    int copied = 0;    // copies written
    int upToDate = 0;  // files whose copy already held them
    // Files this pass left out because a newer file of the same name is
    // collected, that no pass before had left out: each file is counted
    // once as it is left out, however many passes look at its name.
    int notKept = 0;
    int waitingForRoom = 0;  // files too large for the result's free space, tried again once it could take them
    uint64_t bytes = 0;
    // The files that could not be collected, in the order they were met,
    // and the directories of the tree that could not be walked; a memory
    // error ends the pass and is the last.
    std::vector<PassError> errors;
    // The files and directories of the tree that could not be read (their
    // permissions refuse it): a file gives way to the next newest file of
    // its name, a directory holds nothing for the pass. Each is named once
    // per change of it (repeated after that), and counted among the files
    // not collected. They do not make the pass fail: no later pass can
    // read them either.
    std::vector<PassError> unreadable;

    bool Failed() const { return ending == failed; }
    // The files this pass did not collect and no pass before had told of:
    // those left out for a newer file of their name, and those (and the
    // directories) that could not be read.
    int NotCollected() const {
        int count = notKept;
        for (const PassError& file : unreadable) count += file.repeated ? 0 : 1;
        return count;
    }
};

// What a pass tells while it runs, and how it is asked to stop. The calls
// come one at a time, from the thread that runs the pass or from its copy
// workers.
class PassProgress {
public:
    virtual ~PassProgress() = default;
    // The scan is done: the pass will copy count files of bytes in all (a
    // file that wins over namesakes, whose copy is not known to hold it,
    // and that does not wait for room).
    virtual void OnListed(int count, uint64_t bytes) { (void)count, (void)bytes; }
    // The listed file source is about to be copied.
    virtual void OnFileStarted(const std::string& source) { (void)source; }
    // Another piece of a file being copied has been written: bytes more.
    virtual void OnBytesCopied(uint64_t bytes) { (void)bytes; }
    // The copy of source was put in place whole, under name, bytes long.
    virtual void OnFileCopied(const std::string& source, const std::string& name, uint64_t bytes) {
        (void)source, (void)name, (void)bytes;
    }
    // Of the files of one name, kept is collected and notKept is not, for a
    // newer file has the name. Told once each time the pair changes.
    virtual void OnNotKept(const std::string& kept, const std::string& notKept) { (void)kept, (void)notKept; }
    // Asked often, in the scan and in long copies: true ends the pass soon,
    // with every copy made so far whole and none half-made.
    virtual bool IsStopRequested() { return false; }
};
