// CFile over POSIX file descriptors. There are no share modes; a file without
// any write permission bit stands for the read-only attribute, which refuses
// replacement to every user alike, as it does on Windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CException.h"
#include "AfxTypes.h"
#include "CFile.h"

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
    constexpr int kWrite = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    int fd = open(pszFileName, kWrite | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat existing;
    if (stat(pszFileName, &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return errno = EISDIR, -1;
        if (!S_ISREG(existing.st_mode)) return errno = EACCES, -1;
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return errno = EACCES, -1;
    }
    return open(pszFileName, kWrite | O_CREAT | O_TRUNC, 0666);
}

}  // namespace

CFile::~CFile() { Abort(); }

bool CFile::Open(const char* pszFileName, unsigned int nOpenFlags, CFileException* pError) {
    Abort();
    int fd;
    if (nOpenFlags & modeCreate) {
        fd = CreateOrTruncate(pszFileName);
        if (fd < 0) return Fail(pError, errno, pszFileName);
    } else {
        // Non-blocking so that opening a FIFO cannot hang; only regular files
        // are files here.
        fd = open(pszFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return Fail(pError, errno, pszFileName);
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            int error = S_ISDIR(opened.st_mode) ? EISDIR : EACCES;
            close(fd);
            return Fail(pError, error, pszFileName);
        }
        // O_NONBLOCK may stay: it has no effect on regular files (open(2):
        // their I/O blocks briefly when the device is busy, flag or not), so
        // clearing it would only cost every copied file a system call.
        m_nLengthAtOpen = opened.st_size;
    }
    m_hFile = fd;
    m_strFileName = pszFileName;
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
    if (close(fd) != 0 && errno != EINTR) CFileException::ThrowOsError(errno);
}

void CFile::Abort() {
    if (m_hFile == hFileNull) return;
    close(static_cast<int>(m_hFile));
    m_hFile = hFileNull;
    m_strFileName.Empty();
    m_nLengthAtOpen = -1;
}

CString CFile::GetFileName() const {
    const char* path = m_strFileName;
    const char* slash = std::strrchr(path, '/');
    return slash ? CString(slash + 1) : m_strFileName;
}

bool CFile::GetStatus(const char* pszFileName, CFileStatus& rStatus) {
    if (pszFileName == nullptr || *pszFileName == '\0') return false;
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
