// One collection pass of the Linux programs as values: what it is asked to
// do, what it tells while it runs, and what it did. A pass never throws; its
// errors come back in its outcome.
#pragma once

#include <cstdint>
#include <string>

struct PassRequest {
    std::string target;  // the watched tree's root: absolute, with no link in it
    std::string result;  // where the copies go: absolute, with no link in it
    int64_t since = 0;   // the reference time, in nanoseconds since 1970
};

// An error that ended a pass, and the file it concerns.
struct PassError {
    enum Kind { none, file, memory };
    Kind kind = none;
    int error = 0;     // the system's error number, for a file error
    std::string path;  // the source that could not be read, or the copy that could not be written
};

struct PassOutcome {
    enum Ending {
        completed,      // every listed file was taken
        stopped,        // a stop request ended it early; every copy made is whole
        noResult,       // the result directory is missing: nothing was scanned
        resultRefused,  // the result directory may not take copies (refusal says why): nothing was copied
        failed,         // an error ended it (error says which)
    };
    enum Refusal {
        inTree,       // it is the tree or lies inside it
        throughLink,  // its path leads through a link that was not there when it was chosen
    };
    Ending ending = completed;
    Refusal refusal = inTree;
    int listed = 0;    // files the scan listed
    int copied = 0;    // copies written
    int upToDate = 0;  // files whose copy already held them
    int notKept = 0;   // files not collected because a newer file of the same name was
    uint64_t bytes = 0;
    PassError error;

    bool Failed() const { return ending == failed; }
};

// What a pass tells while it runs, and how it is asked to stop. Every call
// comes on the thread that runs the pass.
class PassProgress {
public:
    virtual ~PassProgress() = default;
    // The scan is done and listed count files of bytes in all.
    virtual void OnListed(int count, uint64_t bytes) { (void)count, (void)bytes; }
    // The listed file source is about to be copied.
    virtual void OnFileStarted(const std::string& source) { (void)source; }
    // Another piece of the file being copied has been written: bytes more.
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
