// One collection pass of the Linux programs as values: what it is asked to
// do, what it tells while it runs, and what it did. A pass never throws; its
// errors come back in its outcome.
#pragma once

#include <cstdint>

#include "CString.h"
#include "CTime.h"

struct PassRequest {
    CString strTarget;  // the watched tree's root
    CString strResult;  // where the copies go: absolute, with no link in it
    CTime timeSince;    // files written later than this, in whole seconds, are collected
};

// An error that ended a pass, and the file it concerns.
struct PassError {
    enum Kind { none, file, memory };
    Kind kind = none;
    int nCause = 0;       // CFileException's cause, for a file error
    long lOsError = 0;    // the system's error number
    CString strPath;      // the source that could not be read, or the copy that could not be written

    // The program's text for it: the file error's text with the path in it,
    // or the memory text.
    CString GetErrorMessage() const;
};

struct PassOutcome {
    enum Ending {
        completed,     // every listed file was taken
        stopped,       // a stop request ended it early; every copy made is whole
        noResult,      // the result directory is missing: nothing was scanned
        resultRefused, // the result directory may not take copies (refusal says why): nothing was copied
        failed,        // an error ended it (error says which)
    };
    enum Refusal {
        inTree,       // it is the tree or lies inside it
        throughLink,  // its path leads through a link that was not there when it was chosen
    };
    Ending ending = completed;
    Refusal refusal = inTree;
    int nListed = 0;    // files the scan listed
    int nCopied = 0;    // copies written
    int nUpToDate = 0;  // files whose copy already held them
    uint64_t nBytes = 0;
    PassError error;

    bool Failed() const { return ending == failed; }
};

// What a pass tells while it runs, and how it is asked to stop. Every call
// comes on the thread that runs the pass.
class CPassProgress {
public:
    virtual ~CPassProgress() = default;
    // The scan is done and listed nCount files.
    virtual void OnListed(int nCount) { (void)nCount; }
    // The listed file source is about to be copied.
    virtual void OnFileStarted(const CString& source) { (void)source; }
    // The copy of source was put in place whole, under name, nBytes long.
    virtual void OnFileCopied(const CString& source, const CString& name, uint64_t nBytes) {
        (void)source, (void)name, (void)nBytes;
    }
    // Asked often, in the scan and in long copies: true ends the pass soon,
    // with every copy made so far whole and none half-made.
    virtual bool IsStopRequested() { return false; }
};
