// What a file's status says about it, to the nanosecond: enough to tell that
// a file is still the same file and, short of reading it, still holds the
// same bytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "Nanoseconds.h"

// What makes a file the same file whatever name reaches it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.device == b.device && a.inode == b.inode;
    }
    friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity& identity) const {
        return static_cast<size_t>(identity.inode * 0x9e3779b97f4a7c15ull ^ identity.device);
    }
};

struct FileState {
    FileIdentity identity;
    uint64_t size = 0;
    int64_t modified = 0;   // last write, nanoseconds since 1970
    int64_t changed = 0;    // last change of content or status, nanoseconds since 1970
    unsigned int mode = 0;  // permission bits, the special ones included
    uint32_t links = 1;     // names the file has; not part of what makes two states the same

    friend bool operator==(const FileState& a, const FileState& b) {
        return a.identity == b.identity && a.size == b.size && a.modified == b.modified && a.changed == b.changed &&
               a.mode == b.mode;
    }
    friend bool operator!=(const FileState& a, const FileState& b) { return !(a == b); }
};

inline FileState StateOf(const struct stat& st) {
    FileState state;
    state.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    state.size = static_cast<uint64_t>(st.st_size);
    state.modified = Nanoseconds(st.st_mtim);
    state.changed = Nanoseconds(st.st_ctim);
    state.mode = st.st_mode & 07777;
    state.links = static_cast<uint32_t>(st.st_nlink);
    return state;
}
