// A file of the tree, opened for reading below the tree's held root.
#pragma once

#include <cstdint>
#include <string>

#include "FileState.h"
#include "HeldDirectory.h"
#include "UniqueFd.h"

class SourceFile {
public:
    // Opens the regular file at relative below root for reading. Nothing but
    // a regular file is ever opened for reading, not even for a moment: a
    // FIFO's writer would be let through and its data lost, a device could
    // act on the open. 0, or the system's error number: ENOENT also where
    // what is there now is no regular file, or no longer the file looked
    // at; ELOOP for a link on the way; EACCES where its permissions refuse
    // reading it.
    int Open(const HeldDirectory& root, const std::string& relative);
    void Close() { m_fd.Reset(); }
    int Fd() const { return m_fd.Get(); }

    // The state the file had when it was opened, and the state it has now.
    const FileState& StateAtOpen() const { return m_state; }
    bool GetStateNow(FileState& state) const;
    // Bytes of disk the file took when it was opened: fewer than its size
    // for a sparse file.
    uint64_t AllocatedAtOpen() const { return m_allocated; }

private:
    UniqueFd m_fd;
    FileState m_state;
    uint64_t m_allocated = 0;
};
