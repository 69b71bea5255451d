/*
 * Holds one directory by descriptor and lists, examines or removes its entries relative to that
 * descriptor, so later renames of the path do not matter. The opening methods first release what
 * was held and store a descriptor only on success, so after a failure the object is closed. Calls
 * that need a directory then fail instead of falling back to the current one. Listing relies on
 * the single-entry lookup for regular files and entries of unknown type.
 */
#include "HeldDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FileState_linux.h"
#include "OpenBeneath_linux.h"

namespace {

// Directories are held readable so that they can be listed. One that may be
// searched but not read (mode 0300, say) still serves for opening what lies
// in it.
int OpenDirectory(const std::function<int(int flags)>& open) {
    // Only EACCES leads to the second attempt. The O_PATH descriptor it yields works as a base for
    // openat and fstatat, but ForEachEntry returns false on it.
    const int fd = open(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return open(O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

// The source gives up its descriptor, so that only one destructor closes it.
CHeldDirectory::CHeldDirectory(CHeldDirectory&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

CHeldDirectory& CHeldDirectory::operator=(CHeldDirectory&& other) noexcept {
    // Without this test, moving an object onto itself would close the descriptor it is to keep.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int CHeldDirectory::Open(const char* pszPath) {
    Close();
    if (pszPath == nullptr || *pszPath == '\0') return ENOENT;
    const int fd = OpenDirectory([&](int flags) { return open(pszPath, flags); });
    if (fd < 0) return errno;
    m_fd = fd;
    return 0;
}

int CHeldDirectory::OpenWithoutLinks(const char* pszPath) {
    Close();
    if (pszPath == nullptr || pszPath[0] != '/') return ENOENT;
    if (pszPath[1] == '\0') return Open("/");
    const int top = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return errno;
    const int fd = OpenDirectory([&](int flags) { return OpenBeneath(top, pszPath + 1, flags); });
    // Saved before close and lstat, either of which may overwrite errno.
    int error = errno;
    close(top);
    // A link as the last name is refused as "not a directory", which would
    // hide that it is a link.
    struct stat st;
    if (fd < 0 && error == ENOTDIR && lstat(pszPath, &st) == 0 && S_ISLNK(st.st_mode)) error = ELOOP;
    if (fd < 0) return error;
    m_fd = fd;
    return 0;
}

int CHeldDirectory::OpenBelow(const CHeldDirectory& root, const char* pszRelative) {
    // This runs before root is looked at, so root must be another object: passing the object
    // itself ends in EBADF.
    Close();
    if (!root.IsOpen()) return EBADF;
    const int fd = OpenDirectory([&](int flags) { return OpenBeneath(root.m_fd, pszRelative, flags); });
    if (fd < 0) return errno;
    m_fd = fd;
    return 0;
}

void CHeldDirectory::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool CHeldDirectory::GetState(CFileState& state) const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return false;
    state = StateOf(st);
    return true;
}

// Climbs by opening ".." from each descriptor in turn. For /a/b on one file system the result is
// b, a and /; the next ".." is / again, which ends the climb and is not added twice. After a false
// return the vector may hold the part climbed so far.
bool CHeldDirectory::GetAncestry(std::vector<CFileIdentity>& ancestry) const {
    ancestry.clear();
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return false;
    ancestry.push_back(StateOf(st).identity);
    int at = m_fd;
    // The root of all file systems is its own parent; the bound only guards
    // against a file system that never says so.
    for (int level = 0; level < 4096; ++level) {
        const int parent = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Each step closes the descriptor it climbed from, but the first one belongs to the object
        // and must stay open.
        if (at != m_fd) close(at);
        if (parent < 0) return false;
        at = parent;
        if (fstat(at, &st) != 0) break;
        const CFileIdentity identity = StateOf(st).identity;
        if (identity == ancestry.back()) {
            close(at);
            return true;
        }
        ancestry.push_back(identity);
    }
    close(at);
    return false;
}

bool CHeldDirectory::ForEachEntry(const EntryVisitor& visit, const NameFilter& wanted) const {
    // The read position lives in the descriptor and stays where the last listing left it, hence
    // the rewind. For the same reason a visitor must not list this same object again while a
    // listing runs.
    if (m_fd < 0 || lseek(m_fd, 0, SEEK_SET) != 0) return false;
    constexpr size_t kBufferSize = 32 * 1024;
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    const CFileState none;
    for (;;) {
        const ssize_t n = getdents64(m_fd, buffer.get(), kBufferSize);
        // Zero is the end of the directory, a negative count a read error.
        if (n <= 0) return n == 0;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer.get() + at);
            // Records vary in length. Stepping on before the name is tested lets the continue
            // statements below move to the next record.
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
            // Some file systems report no type, so such entries are examined like regular files.
            // One removed since it was listed comes back as missing and is not visited.
            case DT_UNKNOWN: {
                CFileState state;
                const EntryKind kind = GetEntry(name, state);
                if (kind != EntryKind::missing) more = visit(name, kind, state);
                break;
            }
            default:
                more = visit(name, EntryKind::other, none);
                break;
            }
            // A visitor that stops early is no failure.
            if (!more) return true;
        }
    }
}

// Every failure of the lookup counts as missing, not just an absent name. The state is written for
// a regular file only, otherwise the caller's value stays as it was.
EntryKind CHeldDirectory::GetEntry(const char* pszName, CFileState& state) const {
    struct stat st;
    if (m_fd < 0 || fstatat(m_fd, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::missing;
    if (S_ISREG(st.st_mode)) {
        state = StateOf(st);
        return EntryKind::file;
    }
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    if (S_ISLNK(st.st_mode)) return EntryKind::link;
    return EntryKind::other;
}

int CHeldDirectory::RemoveFile(const char* pszName) const {
    // With flags 0 a directory is refused, and a link is removed itself rather than its target.
    return unlinkat(m_fd, pszName, 0) == 0 ? 0 : errno;
}

unsigned int ProcessUmask() {
    // Linux 4.7 and later show it; asking umask() itself means setting it,
    // which another thread could see halfway.
    unsigned int mask = 022;
    // If the file cannot be opened or has no such line, 022 stands. The value is read as octal:
    // "0022" gives 18 in decimal.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        }
        std::fclose(status);
    }
    return mask & 0777;
}
