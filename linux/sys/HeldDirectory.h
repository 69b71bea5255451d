// Directories held open by descriptor. A path is looked up once, when its
// directory is first held; everything below is reached relative to the held
// descriptor without following a symbolic link and without a way above it
// (PathLookup.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FileState.h"
#include "UniqueFd.h"

// What an entry of a directory is, as far as a pass cares.
enum class EntryKind { file, directory, link, other, missing };

class HeldDirectory {
public:
    HeldDirectory() = default;
    HeldDirectory(HeldDirectory&&) noexcept = default;
    HeldDirectory& operator=(HeldDirectory&&) noexcept = default;

    // Holds the directory that path names, looked up as lookupFlags say
    // (PathLookup.h). 0, or the system's error number (ELOOP for a link
    // where none may be).
    int Open(const std::string& path, unsigned lookupFlags);
    // Holds the directory at relative (no leading '/') below root. 0, or the
    // system's error number (ELOOP for a link on the way).
    int OpenBelow(const HeldDirectory& root, const std::string& relative);
    void Close() { m_fd.Reset(); }
    bool IsOpen() const { return m_fd.IsOpen(); }
    int Fd() const { return m_fd.Get(); }

    // The directory's identity and status.
    bool GetState(FileState& state) const;
    // Its identity and that of every directory above it, up to the root of
    // all file systems, nearest first. ".." is taken as the system takes it,
    // across mount points; a bind mount's ".." is the directory it is
    // mounted on.
    bool GetAncestry(std::vector<FileIdentity>& ancestry) const;

    // Calls visit for every entry but "." and "..", in the order the system
    // lists them, until it returns false. A file's state comes with it; a
    // directory's, a link's and others' do not (their kind is known without
    // asking). False when the directory cannot be read, with errno saying
    // why (EACCES where its permissions refuse reading it, or looking at
    // its files); a read error midway ends the listing after the last entry
    // it gave, the same way. Entries whose name wanted turns down are
    // passed over before they cost a look at their state.
    using EntryVisitor = std::function<bool(const char* name, EntryKind kind, const FileState& state)>;
    using NameFilter = std::function<bool(const char* name)>;
    bool ForEachEntry(const EntryVisitor& visit, const NameFilter& wanted = {}) const;
    // The same without a file's state: cheaper where only the kinds matter
    // (the system's listing tells them, but on file systems that do not).
    bool ForEachKind(const std::function<bool(const char* name, EntryKind kind)>& visit) const;
    // What name in this directory is now, not following a link; the state
    // for a file. Missing also when it cannot be looked at, errno saying
    // why (ENOENT when it is not there).
    EntryKind GetEntry(const char* name, FileState& state) const;
    // Removes the file name; 0 or the system's error number.
    int RemoveFile(const char* name) const;

private:
    bool List(const EntryVisitor& visit, const NameFilter& wanted, bool withStates) const;

    UniqueFd m_fd;
};
