// A copy goes to ".quillmere-PID-XXXXXXXX.part" in the result directory and
// is renamed over its destination only once it is whole and closed, so a
// reader of the result never sees half a file, and a copy cut short (a
// kill, a crash, a full disk) leaves the previous copy as it was. The PID in
// the name tells a later run whose temporary file it finds: one whose
// process is gone was abandoned and is removed.
//
// Bytes move with copy_file_range, which on a file system that shares
// extents makes a reflink, and elsewhere copies in the kernel without a
// buffer in user space. A kernel or file system that refuses it (before 5.3
// across file systems, some FUSE and network file systems) gets a plain
// read and write through the caller's fixed buffer. A sparse source keeps
// its holes, as cp keeps them, so a 5 GiB file of 1 MiB of data writes
// 1 MiB.
#include "FileCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FileState_linux.h"
#include "OpenBeneath_linux.h"

namespace {

constexpr char kTemporaryPrefix[] = ".quillmere-";
constexpr char kTemporarySuffix[] = ".part";
constexpr size_t kTemporaryTagLength = 8;
// Between two questions whether to stop: a few milliseconds of copying.
constexpr uint64_t kPiece = 16 * 1024 * 1024;
constexpr size_t kScratchSize = 256 * 1024;

std::string NewTemporaryName() {
    static std::atomic<uint32_t> counter{0};
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = static_cast<uint32_t>(time(nullptr)) * 2654435761u;
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld-%08x%s", kTemporaryPrefix, static_cast<long>(getpid()),
                  random ^ counter.fetch_add(0x9e3779b9u), kTemporarySuffix);
    return name;
}

// The PID in a temporary name, or -1 when the name is none of ours.
long TemporaryOwner(const char* pszName) {
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    const size_t suffix = sizeof kTemporarySuffix - 1;
    const size_t length = std::strlen(pszName);
    if (length < prefix + 2 + kTemporaryTagLength + suffix) return -1;
    if (std::strncmp(pszName, kTemporaryPrefix, prefix) != 0) return -1;
    if (std::strcmp(pszName + length - suffix, kTemporarySuffix) != 0) return -1;
    const char* tag = pszName + length - suffix - kTemporaryTagLength;
    if (tag[-1] != '-') return -1;
    for (size_t i = 0; i < kTemporaryTagLength; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(tag[i]))) return -1;
    long pid = 0;
    const char* p = pszName + prefix;
    if (p == tag - 1) return -1;
    for (; p < tag - 1; ++p) {
        if (*p < '0' || *p > '9' || pid > 99999999) return -1;
        pid = pid * 10 + (*p - '0');
    }
    return pid;
}

bool IsWriteSideError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// The same bytes through the caller's buffer, for where copy_file_range is
// refused. Read and write errors are told apart here, which
// copy_file_range's single error number cannot do.
CopyFailure CopyThroughBuffer(int from, off_t& in, int to, off_t& out, uint64_t length, std::vector<char>& scratch,
                              uint64_t& copied) {
    if (scratch.size() < kScratchSize) scratch.resize(kScratchSize);
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length, scratch.size()));
        const ssize_t n = pread(from, scratch.data(), want, in);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {errno, true};
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, scratch.data() + done, static_cast<size_t>(n - done), out);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return {w < 0 ? errno : ENOSPC, false};
            done += w;
            out += w;
        }
        in += n;
        copied += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
    }
    return {};
}

// Copies length bytes (or to the end of the source, whichever comes first)
// from in to out, in pieces.
CopyFailure CopyRange(int from, off_t in, int to, off_t out, uint64_t length, std::vector<char>& scratch,
                      const std::function<bool()>& isStopRequested, uint64_t& copied) {
    bool inKernel = true;
    while (length > 0) {
        if (isStopRequested && isStopRequested()) return {ECANCELED, false};
        const uint64_t piece = std::min(length, kPiece);
        if (!inKernel) {
            CopyFailure failure = CopyThroughBuffer(from, in, to, out, piece, scratch, copied);
            if (failure.nError != 0) return failure;
            length -= piece;
            continue;
        }
        const ssize_t n = copy_file_range(from, &in, to, &out, static_cast<size_t>(piece), 0);
        if (n > 0) {
            copied += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) break;  // the end of the source
        if (errno == EINTR) continue;
        if (IsWriteSideError(errno)) return {errno, false};
        // Refused (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP…) or failed without
        // saying which side (EIO): the buffer copy goes on from here and
        // names the side that fails.
        inKernel = false;
    }
    return {};
}

}  // namespace

int CSourceFile::Open(const CHeldDirectory& root, const char* pszRelative) {
    Close();
    // A descriptor that only names the file: opening it so reads nothing and
    // opens no FIFO.
    const int named = OpenBeneath(root.Handle(), pszRelative, O_PATH);
    if (named < 0) return errno;
    struct stat st;
    int error = fstat(named, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EACCES;
    if (error != 0) {
        close(named);
        return error;
    }
    // Reopened for reading through that descriptor, so the file read is the
    // file looked at, whatever has happened to its name since.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", named);
    int fd = open(self, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    error = errno;
    if (fd < 0 && error == ENOENT && access("/proc/self/fd", F_OK) != 0) {
        // Without /proc the name is opened again and must still be the file
        // looked at; O_NONBLOCK keeps a FIFO put there meanwhile from
        // holding the open.
        fd = OpenBeneath(root.Handle(), pszRelative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        error = errno;
        struct stat again;
        if (fd >= 0 && (fstat(fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
            close(fd);
            fd = -1;
            error = EAGAIN;
        }
    }
    close(named);
    if (fd < 0) return error;
    if (fstat(fd, &st) != 0) {
        error = errno;
        close(fd);
        return error;
    }
    m_fd = fd;
    m_state = StateOf(st);
    m_nAllocated = static_cast<uint64_t>(st.st_blocks) * 512;
    return 0;
}

void CSourceFile::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool CSourceFile::GetStateNow(CFileState& state) const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return false;
    state = StateOf(st);
    return true;
}

int CPartialCopy::Create(const CHeldDirectory& directory, unsigned int nMode, unsigned int nUmask) {
    Discard();
    m_nCopied = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = NewTemporaryName();
        const int fd =
            openat(directory.Handle(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                   static_cast<mode_t>(nMode));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        m_fd = fd;
        m_pDirectory = &directory;
        m_strTemporary = std::move(name);
        if ((nMode & nUmask) != 0) fchmod(fd, static_cast<mode_t>(nMode));
        return 0;
    }
    return EEXIST;
}

CopyFailure CPartialCopy::CopyFrom(const CSourceFile& source, std::vector<char>& scratch,
                                   const std::function<bool()>& isStopRequested) {
    const int from = source.Handle();
    const uint64_t size = source.StateAtOpen().nSize;
    // Whole, in one range: a file that grew since its open is copied again
    // by the pass that its growth sets off.
    if (source.m_nAllocated >= size) return CopyRange(from, 0, m_fd, 0, size, scratch, isStopRequested, m_nCopied);

    off_t at = 0;
    for (;;) {
        const off_t data = lseek(from, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole from here on
            // No hole detection here: the rest in one range.
            return CopyRange(from, at, m_fd, at, UINT64_MAX, scratch, isStopRequested, m_nCopied);
        }
        off_t hole = lseek(from, data, SEEK_HOLE);
        if (hole < 0) return {errno, true};
        CopyFailure failure = CopyRange(from, data, m_fd, data, static_cast<uint64_t>(hole - data), scratch,
                                        isStopRequested, m_nCopied);
        if (failure.nError != 0) return failure;
        at = hole;
    }
    const off_t end = lseek(from, 0, SEEK_END);
    if (end < 0) return {errno, true};
    if (ftruncate(m_fd, end) != 0) return {errno, false};
    return {};
}

int CPartialCopy::Commit(const char* pszName, CFileState& written) {
    if (m_fd < 0) return EBADF;
    struct stat st;
    int error = fstat(m_fd, &st) == 0 ? 0 : errno;
    const CFileIdentity identity = StateOf(st).identity;
    // A close that fails may have lost the end of the bytes (a network file
    // system writes back on close): such a copy is not put in place.
    if (close(m_fd) != 0 && error == 0 && errno != EINTR) error = errno;
    m_fd = -1;
    if (error == 0 && renameat(m_pDirectory->Handle(), m_strTemporary.c_str(), m_pDirectory->Handle(), pszName) != 0)
        error = errno;
    if (error != 0) {
        Discard();
        return error;
    }
    m_strTemporary.clear();
    // Renaming changes the file's status on some file systems, so it is
    // taken where the copy now stands; a file put there by someone else in
    // the meantime is not taken for ours.
    if (m_pDirectory->GetEntry(pszName, written) != EntryKind::file || written.identity != identity)
        written = CFileState();
    return 0;
}

void CPartialCopy::Discard() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_strTemporary.empty() && m_pDirectory != nullptr) m_pDirectory->RemoveFile(m_strTemporary.c_str());
    m_strTemporary.clear();
}

bool IsTemporaryCopyName(const char* pszName) { return TemporaryOwner(pszName) >= 0; }

bool IsAbandonedTemporaryCopy(const char* pszName) {
    const long pid = TemporaryOwner(pszName);
    if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int64_t FileTimeNow() {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}
