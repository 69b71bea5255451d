// Directories held open by descriptor, for the Linux collector. A path is
// looked up once, when its directory is first held; everything below is
// reached relative to the held descriptor without following a symbolic link
// and without a way above it, so a directory renamed or swapped for a link
// while a pass runs cannot lead the pass anywhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CFile.h"

// What a file's status says about it, to the nanosecond: enough to tell that
// a file is still the same file and, short of reading it, still holds the
// same bytes.
struct CFileState {
    CFileIdentity identity;
    uint64_t nSize = 0;
    int64_t nModified = 0;  // last write, nanoseconds since 1970
    int64_t nChanged = 0;   // last change of content or status, nanoseconds since 1970
    unsigned int nMode = 0; // permission bits

    friend bool operator==(const CFileState& a, const CFileState& b) {
        return a.identity == b.identity && a.nSize == b.nSize && a.nModified == b.nModified &&
               a.nChanged == b.nChanged && a.nMode == b.nMode;
    }
    friend bool operator!=(const CFileState& a, const CFileState& b) { return !(a == b); }
};

// What an entry of a directory is, as far as a pass cares.
enum class EntryKind { file, directory, link, other, missing };

class CHeldDirectory {
public:
    CHeldDirectory() = default;
    ~CHeldDirectory() { Close(); }
    CHeldDirectory(const CHeldDirectory&) = delete;
    CHeldDirectory& operator=(const CHeldDirectory&) = delete;
    CHeldDirectory(CHeldDirectory&& other) noexcept;
    CHeldDirectory& operator=(CHeldDirectory&& other) noexcept;

    // Holds the directory that path names now, following links in path: the
    // user named it so. 0, or the system's error number.
    int Open(const char* pszPath);
    // Holds the directory at the absolute pszPath without following a link
    // anywhere on the way: the path must already be resolved. 0, or the
    // system's error number (ELOOP where a link has appeared since).
    int OpenWithoutLinks(const char* pszPath);
    // Holds the directory at relative (no leading '/') below root. 0, or the
    // system's error number (ELOOP for a link on the way).
    int OpenBelow(const CHeldDirectory& root, const char* pszRelative);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // The directory's identity and status.
    bool GetState(CFileState& state) const;
    // Its identity and that of every directory above it, up to the root of
    // all file systems, nearest first. ".." is taken as the system takes it,
    // across mount points; a bind mount's ".." is the directory it is
    // mounted on.
    bool GetAncestry(std::vector<CFileIdentity>& ancestry) const;

    // Calls visit for every entry but "." and "..", in the order the system
    // lists them, until it returns false. A file's state comes with it; a
    // directory's, a link's and others' do not (their kind is known without
    // asking). False when the directory cannot be read; a read error midway
    // ends the listing after the last entry it gave.
    // Entries whose name wanted turns down are passed over before they cost
    // a look at their state.
    using EntryVisitor = std::function<bool(const char* pszName, EntryKind kind, const CFileState& state)>;
    using NameFilter = std::function<bool(const char* pszName)>;
    bool ForEachEntry(const EntryVisitor& visit, const NameFilter& wanted = {}) const;
    // What name in this directory is now, not following a link; the state
    // for a file.
    EntryKind GetEntry(const char* pszName, CFileState& state) const;
    // Removes the file name; 0 or the system's error number.
    int RemoveFile(const char* pszName) const;

    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// The permission bits a process's new files are denied (the umask), read
// without changing it; a few system calls, so worth keeping for a while.
unsigned int ProcessUmask();
