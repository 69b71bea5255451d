// What a watch keeps across a restart (quillmere-collect --state FILE): the
// directories it collects between, its reference time and its copy records,
// so that a later run collects what was written while none ran and copies
// nothing again that its records say is up to date.
//
// The file is the running user's own: a regular file, reached without a
// link at its name, that nobody else may write, outside the watched tree
// and the result directory (by identity, as a result inside the tree is
// told); anything else is refused before a byte of it is read. It is read
// within bounds: its first line is checked first, and reading stops at the
// first line that is none of a state file's. It is a journal
// (StateJournal.h): a whole state, then the records that changed, each entry
// framed by its length and checksum, so that an entry cut short by a kill or
// a power cut is recognised and dropped, never misread.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "Collector.h"
#include "OwnFile.h"

struct SavedWatch {
    std::string target;  // resolved
    std::string result;  // resolved
    FileIdentity resultIdentity;
    int64_t since = 0;
    std::vector<std::pair<std::string, Collector::CopyRecord>> records;  // by destination name, in byte order
};

// How reading a state file went.
struct StateRead {
    enum Outcome {
        taken,         // the state is read
        none,          // there is no file yet: a first run
        unreadable,    // error says why
        refused,       // what stands at the name (found) is no file of the user's own
        insideTarget,  // it lies in the watched tree: its own changes would be collected
        insideResult,  // it lies in the result directory
        invalid,       // it is no state file, or it is damaged: problem says how
        stopped,       // a stop request came while it was read
    };
    Outcome outcome = none;
    int error = 0;
    OwnFileCheck found;
    std::string problem;  // in the engine's words, English
};

// Reads the state kept at path for a watch from target into result
// (resolved paths; a directory that does not exist has nothing inside it).
// stop, when given, is asked between reads.
StateRead ReadWatchState(const std::string& path, const std::string& target, const std::string& result,
                         const std::atomic<bool>* stop, SavedWatch& saved);

// Reads path into saved, as ReadWatchState does without directories to keep
// out. 0; ENOENT when there is no such file (a first run); EINVAL when it is
// refused, no state file of ours or damaged, with what is wrong in problem;
// or the system's error number.
int LoadWatchState(const std::string& path, SavedWatch& saved, std::string& problem);
// Replaces path whole with saved, as a journal begins (StateJournal.h). 0,
// or the system's error number.
int SaveWatchState(const std::string& path, const SavedWatch& saved);

// The format, version 2:
//
//   quillmere watch state 2
//   entry LENGTH CHECKSUM
//   …LENGTH bytes: the lines of the whole state…
//   entry LENGTH CHECKSUM
//   …LENGTH bytes: the records that changed…
//   …
//
// LENGTH is decimal, CHECKSUM the CRC-32 of the entry's bytes in eight
// lowercase hexadecimal digits. The first entry holds the whole state:
//
//   target PATH
//   result PATH
//   result-identity DEVICE INODE
//   since NANOSECONDS
//   …one record for each destination…
//
// and each later one records only:
//
//   record NAME
//   source RELATIVE
//   source-state DEVICE INODE SIZE MODIFIED CHANGED MODE
//   written-state DEVICE INODE SIZE MODIFIED CHANGED MODE
//   trusted 0|1
//
// or "forget NAME" for a name whose record is gone; a later record of a
// name replaces the earlier. An entry that runs past the end of the file,
// or that ends the file and whose checksum fails, or zeros to the end where
// an entry should begin, was cut short while it was appended: it is dropped.
// A damaged entry with others after it makes the file invalid.
//
// Version 1, as earlier versions wrote it, is read too: its header, the
// lines of the whole state as above with its records, and a last line
// "end" that says it is whole.
//
// Paths and names are written with '\\' as "\\\\" and every byte below 0x20
// or at 0x7f as "\\xHH", so that each value is one line whatever bytes it
// holds.
