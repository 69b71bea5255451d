// CFile over POSIX file descriptors. There are no share modes; a file without
// any write permission bit stands for the read-only attribute, which refuses
// replacement to every user alike, as it does on Windows.
//
// Links are never followed where a copy could be led out of its place: a
// destination that is a link is refused like one that cannot be opened (a
// dangling link would create a file wherever it points), and OpenBelow
// resolves a path below its root refusing every link on the way
// (PathLookup.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "AfxTypes.h"
#include "CException.h"
#include "CFile.h"
#include "CTreeRoot.h"
#include "PathLookup.h"

namespace {

bool Fail(CFileException* pError, int error, const char* pszFileName) {
    if (pError) *pError = CFileException(CFileException::OsErrorToException(error), error, pszFileName);
    return false;
}

// Opens a file for writing from length zero, as a new file where none
// exists. A superuser's open ignores permission bits, so an existing file is
// tested for them first; a new name is tried exclusively before anything
// else because no file there means nothing to test, which spares the copy
// into an empty directory the lookup. Only a regular file is replaced: a
// FIFO would hold the open until a reader came, and a device would take the
// bytes.
int CreateOrTruncate(const char* pszFileName) {
    constexpr int kWrite = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    int fd = open(pszFileName, kWrite | O_CREAT | O_EXCL, 0666);  // never follows a link
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat existing;
    if (lstat(pszFileName, &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return errno = EISDIR, -1;
        if (S_ISLNK(existing.st_mode)) return errno = ELOOP, -1;
        if (!S_ISREG(existing.st_mode)) return errno = EACCES, -1;
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return errno = EACCES, -1;
    }
    return open(pszFileName, kWrite | O_CREAT | O_TRUNC, 0666);
}

// Non-blocking so that opening a FIFO cannot hang; only regular files are
// files here. O_NONBLOCK may stay: it has no effect on regular files
// (open(2): their I/O blocks briefly when the device is busy, flag or not),
// so clearing it would only cost every copied file a system call.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

}  // namespace

CFile::~CFile() { Abort(); }

bool CFile::Open(const char* pszFileName, unsigned int nOpenFlags, CFileException* pError) {
    Abort();
    if (nOpenFlags & modeCreate) {
        int fd = CreateOrTruncate(pszFileName);
        if (fd < 0) return Fail(pError, errno, pszFileName);
        m_hFile = fd;
        m_strFileName = pszFileName;
        return true;
    }
    return TakeForReading(open(pszFileName, kReadFlags), pszFileName, pError);
}

bool CFile::OpenBelow(const CTreeRoot& root, const char* pszFileName, CFileException* pError) {
    Abort();
    const char* relative = root.Below(pszFileName);
    if (relative == nullptr) return Fail(pError, EXDEV, pszFileName);
    UniqueFd fd;
    const int error = OpenBeneath(static_cast<int>(root.m_hDirectory), relative, kReadFlags, fd);
    if (error != 0) errno = error;
    return TakeForReading(error == 0 ? fd.Release() : -1, pszFileName, pError);
}

// The status that the open takes anyway, to refuse what is no regular file,
// also gives the length and the identity without further calls.
bool CFile::TakeForReading(intptr_t hFile, const char* pszFileName, CFileException* pError) {
    const int fd = static_cast<int>(hFile);
    if (fd < 0) return Fail(pError, errno, pszFileName);
    struct stat opened;
    int error = 0;
    if (fstat(fd, &opened) != 0)
        error = errno;
    else if (!S_ISREG(opened.st_mode))
        error = S_ISDIR(opened.st_mode) ? EISDIR : EACCES;
    if (error != 0) {
        close(fd);
        return Fail(pError, error, pszFileName);
    }
    m_hFile = fd;
    m_strFileName = pszFileName;
    m_nLengthAtOpen = opened.st_size;
    m_identity = {static_cast<uint64_t>(opened.st_dev), static_cast<uint64_t>(opened.st_ino)};
    m_bKnownIdentity = true;
    return true;
}

bool CFile::GetIdentity(CFileIdentity& rIdentity) const {
    if (m_hFile == hFileNull) return false;
    if (!m_bKnownIdentity) {
        struct stat st;
        if (fstat(static_cast<int>(m_hFile), &st) != 0) return false;
        m_identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        m_bKnownIdentity = true;
    }
    rIdentity = m_identity;
    return true;
}

bool CFile::GetIdentity(const char* pszFileName, CFileIdentity& rIdentity) {
    struct stat st;
    if (pszFileName == nullptr || lstat(pszFileName, &st) != 0) return false;
    rIdentity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

uint32_t CFile::GetLength() const {
    int64_t length = m_nLengthAtOpen;
    if (length < 0) {
        struct stat st;
        if (fstat(static_cast<int>(m_hFile), &st) != 0) CFileException::ThrowOsError(errno);
        length = st.st_size;
    }
    if (static_cast<uint64_t>(length) > 0xFFFFFFFFu) CFileException::ThrowOsError(EOVERFLOW);
    return static_cast<uint32_t>(length);
}

unsigned int CFile::Read(void* lpBuf, unsigned int nCount) {
    unsigned int nRead = 0;
    char* p = static_cast<char*>(lpBuf);
    while (nRead < nCount) {
        ssize_t n = read(static_cast<int>(m_hFile), p + nRead, nCount - nRead);
        if (n < 0) {
            if (errno == EINTR) continue;
            CFileException::ThrowOsError(errno);
        }
        if (n == 0) break;
        nRead += static_cast<unsigned int>(n);
    }
    return nRead;
}

void CFile::Write(const void* lpBuf, unsigned int nCount) {
    unsigned int nWritten = 0;
    const char* p = static_cast<const char*>(lpBuf);
    while (nWritten < nCount) {
        ssize_t n = write(static_cast<int>(m_hFile), p + nWritten, nCount - nWritten);
        if (n < 0) {
            if (errno == EINTR) continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (n == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
        nWritten += static_cast<unsigned int>(n);
    }
}

void CFile::Close() {
    if (m_hFile == hFileNull) return;
    int fd = static_cast<int>(m_hFile);
    m_hFile = hFileNull;
    m_strFileName.Empty();
    m_nLengthAtOpen = -1;
    m_bKnownIdentity = false;
    if (close(fd) != 0 && errno != EINTR) CFileException::ThrowOsError(errno);
}

void CFile::Abort() {
    if (m_hFile == hFileNull) return;
    close(static_cast<int>(m_hFile));
    m_hFile = hFileNull;
    m_strFileName.Empty();
    m_nLengthAtOpen = -1;
    m_bKnownIdentity = false;
}

CString CFile::GetFileName() const {
    const char* path = m_strFileName;
    const char* slash = std::strrchr(path, '/');
    return slash ? CString(slash + 1) : m_strFileName;
}

// As on Windows, the path must name a directory entry of its own, found
// without wildcards: "/" (the root has no entry), a path ending in a
// separator and a name with '*' or '?' answer FALSE.
bool CFile::GetStatus(const char* pszFileName, CFileStatus& rStatus) {
    if (pszFileName == nullptr || *pszFileName == '\0') return false;
    const size_t length = std::strlen(pszFileName);
    if (pszFileName[length - 1] == '/' || std::strpbrk(pszFileName, "*?") != nullptr) return false;
    struct stat st;
    if (stat(pszFileName, &st) != 0) return false;
    rStatus.m_mtime = CTime(static_cast<int64_t>(st.st_mtime));
    rStatus.m_size = static_cast<uint64_t>(st.st_size);
    rStatus.m_attribute = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) rStatus.m_attribute |= FILE_ATTRIBUTE_READONLY;
    rStatus.m_szFullName = pszFileName;
    return true;
}

bool CFile::Remove(const char* pszFileName) { return unlink(pszFileName) == 0; }

bool CTreeRoot::Open(const char* pszDirectory) {
    Close();
    if (pszDirectory == nullptr || *pszDirectory == '\0') return false;
    int fd = open(pszDirectory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Spelled as the scan spells the paths it lists.
    std::string prefix = AbsolutePath(pszDirectory);
    if (prefix.empty()) {
        close(fd);
        return false;
    }
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    m_strPrefix = (prefix + "/").c_str();
    m_hDirectory = fd;
    m_bOpen = true;
    return true;
}

void CTreeRoot::Close() {
    if (m_bOpen) close(static_cast<int>(m_hDirectory));
    m_hDirectory = -1;
    m_bOpen = false;
}
