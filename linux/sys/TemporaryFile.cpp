// Where the file system has unnamed files (O_TMPFILE: ext4, xfs, btrfs,
// tmpfs, f2fs …), a copy has no name until it is whole, so a killed run
// leaves nothing behind. Putting it in place is a link and, when the
// destination exists, a rename over it: a link cannot replace a name.
// Between the two it has a temporary name, as it has for the whole copy on
// file systems without unnamed files (network, FUSE, vfat).
//
// A file with a temporary name is held under an exclusive flock for as long
// as it is written, taken before the name is marked as ours with an
// extended attribute. A later run removes such a file only when it carries
// the mark and the lock can be had: then its maker is gone. flock reaches
// across PID namespaces, and over NFS it becomes a lock on the server, so a
// live copy of another machine is kept too. A file without the mark is
// never removed: where the file system keeps no extended attributes, a
// killed run's temporary file stays for the user to delete.
#include "TemporaryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "PathLookup.h"

namespace {

constexpr char kPrefix[] = ".quillmere-";
constexpr char kSuffix[] = ".part";
constexpr size_t kTagLength = 8;
constexpr char kMarkName[] = "user.quillmere.temporary";
constexpr char kMarkValue[] = "1";

std::string NewName() {
    static std::atomic<uint32_t> counter{0};
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = static_cast<uint32_t>(time(nullptr)) * 2654435761u;
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld-%08x%s", kPrefix, static_cast<long>(getpid()),
                  random ^ counter.fetch_add(0x9e3779b9u), kSuffix);
    return name;
}

bool IsOurs(int fd) {
    char value[8];
    const ssize_t n = fgetxattr(fd, kMarkName, value, sizeof value);
    return n == static_cast<ssize_t>(sizeof kMarkValue - 1) && std::memcmp(value, kMarkValue, n) == 0;
}

// Bits the umask took from a new file are given back; which file it is
// comes with them.
int SetMode(int fd, unsigned int mode, FileIdentity& identity) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    identity = StateOf(st).identity;
    if ((st.st_mode & 07777) != mode && fchmod(fd, static_cast<mode_t>(mode)) != 0) return errno;
    return 0;
}

}  // namespace

int TemporaryFile::Create(const HeldDirectory& directory, unsigned int mode, TemporaryNaming naming) {
    Discard();
    m_lostName.clear();
    m_directory = &directory;
    const int unnamed = naming == TemporaryNaming::named
                            ? (errno = EOPNOTSUPP, -1)
                            : openat(directory.Fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (unnamed >= 0) {
        m_fd.Reset(unnamed);
        if (const int error = SetMode(unnamed, mode, m_identity)) {
            m_fd.Reset();
            return error;
        }
        return 0;
    }
    // Not supported here (EOPNOTSUPP, EISDIR on kernels that do not know
    // the flag, EINVAL for some file systems); any other error is the
    // directory's, and a named file would meet it too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = NewName();
        const int fd =
            openat(directory.Fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                   static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        m_fd.Reset(fd);
        m_name = std::move(name);
        flock(fd, LOCK_EX | LOCK_NB);
        fsetxattr(fd, kMarkName, kMarkValue, sizeof kMarkValue - 1, 0);
        if (const int error = SetMode(fd, mode, m_identity)) {
            Discard();
            return error;
        }
        return 0;
    }
    return EEXIST;
}

int TemporaryFile::LinkUnderTemporaryName() {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd.Get());
    // Locked and marked before it has a name, so that no sweep ever sees it
    // marked and unlocked while it is ours.
    flock(m_fd.Get(), LOCK_EX | LOCK_NB);
    fsetxattr(m_fd.Get(), kMarkName, kMarkValue, sizeof kMarkValue - 1, 0);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = NewName();
        if (linkat(AT_FDCWD, self, m_directory->Fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_name = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int TemporaryFile::PutInPlace(const char* name, FileState& written) {
    if (!m_fd.IsOpen()) return EBADF;
    m_lostName.clear();
    int error = 0;
    if (!IsNamed()) {
        // Straight to its name when nothing is there; a link cannot replace
        // one.
        error = PutInPlaceIfFree(name, written);
        if (error != EEXIST) return error;
        error = LinkUnderTemporaryName();
    }
    if (error == 0) error = RenameOver(name);
    if (error != 0) {
        Discard();
        return error;
    }
    TakeStateInPlace(name, written);
    return 0;
}

// The lock goes with the last descriptor of the file, not with the first
// one closed: a second descriptor holds it through the rename, so that a
// sweep meanwhile sees a live file. The first is closed before the rename
// all the same, since a close that fails may have lost the end of the bytes
// (a network file system writes back on close): such a copy is not put in
// place.
int TemporaryFile::RenameOver(const char* name) {
    UniqueFd holder(fcntl(m_fd.Get(), F_DUPFD_CLOEXEC, 0));
    if (!holder.IsOpen()) return errno;
    if (close(m_fd.Release()) != 0 && errno != EINTR) return errno;
    if (renameat(m_directory->Fd(), m_name.c_str(), m_directory->Fd(), name) != 0) {
        const int error = errno;
        FileState gone;
        if (error == ENOENT && m_directory->GetEntry(m_name.c_str(), gone) == EntryKind::missing) {
            m_lostName = m_name;
            m_name.clear();  // nothing of ours is left to remove
        }
        return error;
    }
    m_name.clear();
    // In place it is a file like any other. Removed only now: a temporary
    // file killed before its rename keeps the mark a sweep looks for.
    fremovexattr(holder.Get(), kMarkName);
    return 0;
}

int TemporaryFile::PutInPlaceIfFree(const char* name, FileState& written) {
    if (!m_fd.IsOpen()) return EBADF;
    if (IsNamed()) return EEXIST;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd.Get());
    if (linkat(AT_FDCWD, self, m_directory->Fd(), name, AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        if (error != EEXIST) Discard();
        return error;
    }
    m_fd.Reset();
    TakeStateInPlace(name, written);
    return 0;
}

// Putting it in place changes the file's status on some file systems, so it
// is taken where the copy now stands; a file put there by someone else in
// the meantime is not taken for ours.
void TemporaryFile::TakeStateInPlace(const char* name, FileState& written) const {
    if (m_directory->GetEntry(name, written) != EntryKind::file || written.identity != m_identity)
        written = FileState();
}

void TemporaryFile::Discard() {
    if (!m_name.empty() && m_directory != nullptr) m_directory->RemoveFile(m_name.c_str());
    m_name.clear();
    m_fd.Reset();
}

bool IsTemporaryFileName(const char* name) {
    const size_t prefix = sizeof kPrefix - 1;
    const size_t suffix = sizeof kSuffix - 1;
    const size_t length = std::strlen(name);
    if (length < prefix + 2 + kTagLength + suffix) return false;
    if (std::strncmp(name, kPrefix, prefix) != 0) return false;
    if (std::strcmp(name + length - suffix, kSuffix) != 0) return false;
    const char* tag = name + length - suffix - kTagLength;
    if (tag[-1] != '-') return false;
    for (size_t i = 0; i < kTagLength; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(tag[i]))) return false;
    const char* digits = name + prefix;
    if (digits == tag - 1) return false;
    for (const char* p = digits; p < tag - 1; ++p)
        if (*p < '0' || *p > '9' || p - digits >= 10) return false;
    return true;
}

int RemoveAbandonedTemporaryFiles(const HeldDirectory& directory, uid_t owner) {
    std::vector<std::string> names;
    directory.ForEachEntry(
        [&](const char* name, EntryKind kind, const FileState&) {
            if (kind == EntryKind::file) names.emplace_back(name);
            return true;
        },
        IsTemporaryFileName);
    int removed = 0;
    for (const std::string& name : names) {
        UniqueFd fd;
        if (OpenBeneath(directory.Fd(), name, O_RDONLY | O_NONBLOCK | O_NOCTTY, fd) != 0) continue;
        struct stat st;
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !IsOurs(fd.Get())) continue;
        if (owner != kAnyOwner && st.st_uid != owner) continue;
        if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // its maker still writes it
        // Still the file looked at: a rename meanwhile is not removed.
        FileState now;
        if (directory.GetEntry(name.c_str(), now) != EntryKind::file || now.identity != StateOf(st).identity) continue;
        if (directory.RemoveFile(name.c_str()) == 0) ++removed;
    }
    return removed;
}
