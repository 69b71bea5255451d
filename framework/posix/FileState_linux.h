// A status as the collector compares it.
#pragma once

#include <sys/stat.h>

#include "HeldDirectory.h"

inline int64_t Nanoseconds(const struct timespec& t) {
    // The seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline CFileState StateOf(const struct stat& st) {
    CFileState state;
    state.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    state.nSize = static_cast<uint64_t>(st.st_size);
    state.nModified = Nanoseconds(st.st_mtim);
    state.nChanged = Nanoseconds(st.st_ctim);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    state.nMode = st.st_mode & 07777;
    return state;
}
