// A new file in a directory that no reader sees until it is whole: written
// unnamed and linked in, or, where the file system cannot make a file
// without a name, written under a temporary name; then renamed over its
// destination. A copy cut short (a kill, a crash, a full disk) leaves the
// previous file as it was.
#pragma once

#include <sys/types.h>

#include <string>

#include "FileState.h"
#include "HeldDirectory.h"
#include "UniqueFd.h"

// Whether a temporary file may be made without a name.
enum class TemporaryNaming {
    unnamedWherePossible,
    named,  // always under a temporary name, as where the file system has no unnamed files
};

class TemporaryFile {
public:
    TemporaryFile() = default;
    // A file not yet put in place is removed.
    ~TemporaryFile() { Discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file in directory with exactly the permission bits mode,
    // whatever the umask. 0, or the system's error number.
    int Create(const HeldDirectory& directory, unsigned int mode,
               TemporaryNaming naming = TemporaryNaming::unnamedWherePossible);
    int Fd() const { return m_fd.Get(); }
    // Whether it has a name in the directory while it is written.
    bool IsNamed() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }
    // Puts it in place under name, replacing whatever file is there, and
    // takes its state as it then stands. 0, or the system's error number,
    // and then the file is gone. A file put in place no longer carries the
    // mark of a temporary file, and it is held (a sweep leaves it) until it
    // is in place.
    int PutInPlace(const char* name, FileState& written);
    // After a PutInPlace that failed because the temporary file itself went
    // from under it (someone removed it): its name, so that the error is
    // told of it and not of the destination. Empty otherwise.
    const std::string& LostName() const { return m_lostName; }
    // Puts it in place under name only where nothing is there, and takes
    // its state as it then stands. 0; EEXIST when something is there, or
    // when the file has a name of its own (a rename that cannot replace is
    // not had on every file system), and then the file stays, for
    // PutInPlace; or another of the system's error numbers, and then the
    // file is gone.
    int PutInPlaceIfFree(const char* name, FileState& written);
    // Removes the file, if it is not in place yet.
    void Discard();

private:
    int LinkUnderTemporaryName();
    int RenameOver(const char* name);
    void TakeStateInPlace(const char* name, FileState& written) const;

    UniqueFd m_fd;
    const HeldDirectory* m_directory = nullptr;
    std::string m_name;       // while it has one
    std::string m_lostName;   // the name it had when it went from under a PutInPlace
    FileIdentity m_identity;  // the file made
};

// True for a name of the kind TemporaryFile gives its files. Such a name is
// the collector's own: it is never collected.
bool IsTemporaryFileName(const char* name);

// Whose abandoned temporary files a sweep removes.
constexpr uid_t kAnyOwner = static_cast<uid_t>(-1);

// Removes from directory the named temporary files that a run of ours left
// when it was killed: only those it marked as its own (so a file of the
// user's that merely looks like one stays), that no process holds any
// longer (so the live copy of another run, in another PID namespace or on
// another machine sharing the directory, stays) and, unless owner is
// kAnyOwner, that belong to owner (in a directory that others share, such as
// /tmp, what other users left is theirs). Returns how many it removed.
int RemoveAbandonedTemporaryFiles(const HeldDirectory& directory, uid_t owner = kAnyOwner);
