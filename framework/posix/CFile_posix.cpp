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

}  // namespace

CFile::~CFile() { Abort(); }

bool CFile::Open(const char* pszFileName, unsigned int nOpenFlags, CFileException* pError) {
    Abort();
    int fd;
    if (nOpenFlags & modeCreate) {
        struct stat existing;
        if (stat(pszFileName, &existing) == 0) {
            if (S_ISDIR(existing.st_mode)) return Fail(pError, EISDIR, pszFileName);
            if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(pError, EACCES, pszFileName);
        }
        fd = open(pszFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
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
    }
    m_hFile = fd;
    m_strFileName = pszFileName;
    return true;
}

uint32_t CFile::GetLength() const {
    struct stat st;
    if (fstat(static_cast<int>(m_hFile), &st) != 0) CFileException::ThrowOsError(errno);
    if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu) CFileException::ThrowOsError(EOVERFLOW);
    return static_cast<uint32_t>(st.st_size);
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
    if (close(fd) != 0 && errno != EINTR) CFileException::ThrowOsError(errno);
}

void CFile::Abort() {
    if (m_hFile == hFileNull) return;
    close(static_cast<int>(m_hFile));
    m_hFile = hFileNull;
    m_strFileName.Empty();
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
