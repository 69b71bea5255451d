// The two ends of one copy made by the Linux collector: a source opened
// below the tree's held root, and the copy, written to a temporary file in
// the result directory and renamed over its destination once it is whole.
// Bytes move in the kernel (copy_file_range, which also makes a reflink
// where the file system can), so memory does not grow with the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HeldDirectory.h"

class CSourceFile {
public:
    CSourceFile() = default;
    ~CSourceFile() { Close(); }
    CSourceFile(const CSourceFile&) = delete;
    CSourceFile& operator=(const CSourceFile&) = delete;

    // Opens the regular file at relative below root for reading. Nothing but
    // a regular file is ever opened for reading, not even for a moment: a
    // FIFO's writer would be let through and its data lost, a device could
    // act on the open. 0, or the system's error number (EACCES for what is
    // no regular file, ELOOP for a link on the way).
    int Open(const CHeldDirectory& root, const char* pszRelative);
    void Close();

    // The state the file had when it was opened, and the state it has now.
    const CFileState& StateAtOpen() const { return m_state; }
    bool GetStateNow(CFileState& state) const;

    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
    CFileState m_state;
    uint64_t m_nAllocated = 0;  // bytes of disk the file takes, to tell a sparse one
    friend class CPartialCopy;
};

// How a copy's bytes stopped moving.
struct CopyFailure {
    int nError = 0;          // the system's error number; 0 when it did not fail
    bool bOnSource = false;  // the source could not be read, rather than the copy written
};

class CPartialCopy {
public:
    CPartialCopy() = default;
    // A temporary file not yet renamed is removed.
    ~CPartialCopy() { Discard(); }
    CPartialCopy(const CPartialCopy&) = delete;
    CPartialCopy& operator=(const CPartialCopy&) = delete;

    // Creates a new temporary file in directory with exactly the permission
    // bits nMode: bits that the process's umask nUmask takes from every new
    // file are given back. 0, or the system's error number.
    int Create(const CHeldDirectory& directory, unsigned int nMode, unsigned int nUmask);
    // Copies the source's bytes from its start to its end, keeping holes;
    // a file that grows meanwhile is copied as far as it has grown. Asks
    // isStopRequested between pieces of a few MiB; true ends the copy,
    // unfinished (nError ECANCELED). scratch is a buffer of the caller's for
    // where the kernel will not copy by itself.
    CopyFailure CopyFrom(const CSourceFile& source, std::vector<char>& scratch,
                         const std::function<bool()>& isStopRequested);
    // Bytes copied so far.
    uint64_t BytesCopied() const { return m_nCopied; }
    // Renames the copy over name in its directory and takes its state as it
    // stands there. 0, or the system's error number; the temporary file is
    // removed on failure.
    int Commit(const char* pszName, CFileState& written);
    // Removes the temporary file, if one is left.
    void Discard();

private:
    int m_fd = -1;
    const CHeldDirectory* m_pDirectory = nullptr;
    std::string m_strTemporary;
    uint64_t m_nCopied = 0;
};

// True for a name that CPartialCopy gives its temporary files. Such a name is
// the collector's own: it is never collected.
bool IsTemporaryCopyName(const char* pszName);
// True for a temporary file of a process that is no longer running: one a
// collector that was killed or crashed left behind.
bool IsAbandonedTemporaryCopy(const char* pszName);
// The time, in nanoseconds since 1970, that a change made now would be
// stamped with: file times come from the kernel's coarse clock, which moves
// in ticks of a few milliseconds, so two changes within one tick carry the
// same time.
int64_t FileTimeNow();
