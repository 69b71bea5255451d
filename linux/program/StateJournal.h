// Keeps a watch's state in its file (StateFile.h) at the cost of what
// changed: a whole state when it begins, then, each time the copy records
// change, only the records that changed, appended and made durable before
// it returns. When the journal would grow past twice the size of the state
// it describes, it is compacted: a new whole file, written as a temporary
// file beside it (TemporaryFile.h), synced, and renamed over it. A kill or a
// power cut at any moment leaves a file that reads as the state before the
// entry being written, or after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "Collector.h"
#include "HeldDirectory.h"
#include "StateFile.h"
#include "UniqueFd.h"

class StateJournal {
public:
    StateJournal() = default;
    StateJournal(const StateJournal&) = delete;
    StateJournal& operator=(const StateJournal&) = delete;

    // Begins the journal at path with state, replacing the file whole. What
    // killed saves of the running user left beside it goes first: temporary
    // files of ours nobody holds, and an earlier version's (NAME.HHHHHHHH.new).
    // A link at the name is neither followed nor replaced, nor is anything
    // else but a regular file of the user's own. 0, or the system's error
    // number (ELOOP for a link, EPERM for a file of another user's or one
    // that others may write, EEXIST for something that is no regular file).
    int Begin(const std::string& path, const SavedWatch& state);
    // Keeps what changed in collector's records since they were last kept
    // (Collector::ChangedRecordNames). The whole state, as whole gives it, is
    // written instead when every record changed, when appending would take
    // the journal past twice the size of the state, when the file lost its
    // name, or after a write that failed. 0, or the system's error number,
    // and then the file reads as before.
    int Keep(const Collector& collector, const std::function<SavedWatch()>& whole);

    bool IsOpen() const { return m_fd.IsOpen(); }
    // The journal's length, and that of the whole state it describes.
    uint64_t Size() const { return m_size; }
    uint64_t WholeSize() const { return m_wholeSize; }

private:
    int WriteWhole(const SavedWatch& state);

    HeldDirectory m_directory;
    std::string m_name;
    UniqueFd m_fd;  // the journal where it stands, to append to
    uint64_t m_size = 0;
    uint64_t m_wholeSize = 0;
    // The length of each name's record in a whole state, by a hash of the
    // name: a collision only misjudges when to compact, by a record's length.
    std::unordered_map<size_t, uint32_t> m_recordSizes;
    bool m_wholeDue = true;
};
