/*
 * Keeps one directory open by descriptor and does the rest relative to it: opening directories
 * below, listing, looking at single names and removing files. Both open calls go through
 * OpenDirectory, which may settle for a descriptor that cannot be listed. Both listings go through
 * List, which asks GetEntry where the listing alone does not tell enough. Listings share the
 * descriptor's read position, so they must not overlap on one object.
 */
#include "HeldDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "PathLookup.h"

namespace {

// Directories are held readable so that they can be listed. One that may be
// searched but not read (mode 0300, say) still serves for opening what lies
// in it.
template <typename OpenFunction>
int OpenDirectory(const OpenFunction& open, UniqueFd& fd) {
    const int error = open(O_RDONLY | O_DIRECTORY, fd);
    // Only EACCES earns a second try: O_PATH needs no read permission on the directory itself. Any
    // other error would not be cured by it.
    if (error != EACCES) return error;
    return open(O_PATH | O_DIRECTORY, fd);
}

}  // namespace

int HeldDirectory::Open(const std::string& path, unsigned lookupFlags) {
    // Closed before the lookup, so that a failed open leaves nothing held instead of the previous
    // directory.
    Close();
    return OpenDirectory(
        [&](int flags, UniqueFd& fd) { return OpenPath(path, lookupFlags | kLookupDirectory, flags, fd); }, m_fd);
}

int HeldDirectory::OpenBelow(const HeldDirectory& root, const std::string& relative) {
    // As root is tested after this, root must be another object: passing this one gives EBADF.
    Close();
    if (!root.IsOpen()) return EBADF;
    return OpenDirectory([&](int flags, UniqueFd& fd) { return OpenBeneath(root.Fd(), relative, flags, fd); }, m_fd);
}

bool HeldDirectory::GetState(FileState& state) const {
    struct stat st;
    if (!IsOpen() || fstat(Fd(), &st) != 0) return false;
    state = StateOf(st);
    return true;
}

bool HeldDirectory::GetAncestry(std::vector<FileIdentity>& ancestry) const {
    ancestry.clear();
    struct stat st;
    if (!IsOpen() || fstat(Fd(), &st) != 0) return false;
    ancestry.push_back(StateOf(st).identity);
    UniqueFd at;
    // The root of all file systems is its own parent; the bound only guards
    // against a file system that never says so.
    for (int level = 0; level < 4096; ++level) {
        // The first step starts from the held directory, each later one from the parent just
        // opened. O_PATH lets the climb pass parents that may not be read.
        const int parent = openat(at.IsOpen() ? at.Get() : Fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) return false;
        at.Reset(parent);
        if (fstat(at.Get(), &st) != 0) return false;
        const FileIdentity identity = StateOf(st).identity;
        // For /a/b on one file system the list grows to b, a, /; then ".." of / is / again and the
        // climb ends. On false the list may hold only the nearest part.
        if (identity == ancestry.back()) return true;
        ancestry.push_back(identity);
    }
    return false;
}

bool HeldDirectory::ForEachEntry(const EntryVisitor& visit, const NameFilter& wanted) const {
    return List(visit, wanted, true);
}

bool HeldDirectory::ForEachKind(const std::function<bool(const char* name, EntryKind kind)>& visit) const {
    return List([&](const char* name, EntryKind kind, const FileState&) { return visit(name, kind); }, {}, false);
}

bool HeldDirectory::List(const EntryVisitor& visit, const NameFilter& wanted, bool withStates) const {
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    // Listing moves the descriptor's offset, so without this rewind a second listing would start
    // where the last one ended. For the same reason visit must not list this same object.
    if (lseek(Fd(), 0, SEEK_SET) != 0) {
        // Held by path only: reading it was refused when it was opened.
        if (errno == EBADF && (fcntl(Fd(), F_GETFL) & O_PATH) != 0) errno = EACCES;
        return false;
    }
    constexpr size_t kBufferSize = 32 * 1024;
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    const FileState none;
    for (;;) {
        const ssize_t n = getdents64(Fd(), buffer.get(), kBufferSize);
        if (n <= 0) return n == 0;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer.get() + at);
            // Records vary in length; stepping on before the checks below lets their continue
            // reach the next record.
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (wanted && !wanted(name)) continue;
            bool more = true;
            switch (d->d_type) {
            case DT_DIR:
                more = visit(name, EntryKind::directory, none);
                break;
            case DT_LNK:
                more = visit(name, EntryKind::link, none);
                break;
            case DT_REG:
                if (!withStates) {
                    more = visit(name, EntryKind::file, none);
                    break;
                }
                [[fallthrough]];
            case DT_UNKNOWN: {
                FileState state;
                // The kind passed on is what stands there now, which may differ from what the
                // listing said. An entry deleted since then gives ENOENT and is passed over.
                const EntryKind kind = GetEntry(name, state);
                if (kind != EntryKind::missing) {
                    more = visit(name, kind, state);
                } else if (withStates && errno != ENOENT) {
                    // Not gone, but not to be looked at (a directory that
                    // may be read but not searched, no memory): what the
                    // directory holds cannot all be told.
                    return false;
                }
                break;
            }
            default:
                more = visit(name, EntryKind::other, none);
                break;
            }
            // A visitor that stops early has what it wanted, so this counts as success.
            if (!more) return true;
        }
    }
}

EntryKind HeldDirectory::GetEntry(const char* name, FileState& state) const {
    struct stat st;
    if (!IsOpen()) {
        errno = EBADF;
        return EntryKind::missing;
    }
    // On failure errno must reach the caller untouched, since List tells a deleted entry from an
    // unreadable one by it.
    if (fstatat(Fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::missing;
    if (S_ISREG(st.st_mode)) {
        state = StateOf(st);
        return EntryKind::file;
    }
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    if (S_ISLNK(st.st_mode)) return EntryKind::link;
    return EntryKind::other;
}

// With no flags unlinkat refuses a directory, and a symbolic link is removed itself, not its
// target.
int HeldDirectory::RemoveFile(const char* name) const { return unlinkat(Fd(), name, 0) == 0 ? 0 : errno; }
