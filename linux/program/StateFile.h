// What a watch keeps across a restart (quillmere-collect --state FILE): the
// directories it collects between, its reference time and its copy records,
// so that a later run collects what was written while none ran and copies
// nothing again that its records say is up to date. The file is text, one
// field a line, names escaped so that any bytes of a file name survive; it
// is replaced whole through a temporary file and a rename, so a kill never
// leaves it half written.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Collector.h"

struct SavedWatch {
    std::string target;  // resolved
    std::string result;  // resolved
    FileIdentity resultIdentity;
    int64_t since = 0;
    std::vector<std::pair<std::string, Collector::CopyRecord>> records;  // by destination name
};

// Reads path into saved. 0; ENOENT when there is no such file (a first
// run); EINVAL when it is no state file of ours or is cut short, with what
// is wrong in problem; or the system's error number.
int LoadWatchState(const std::string& path, SavedWatch& saved, std::string& problem);
// Replaces path whole with saved. 0, or the system's error number.
int SaveWatchState(const std::string& path, const SavedWatch& saved);
