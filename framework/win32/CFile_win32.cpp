// CFile over the Windows file API. Both open modes share nothing: while the
// program holds a file, nobody else can open it, and a file held by someone
// else cannot be opened.
#include "AfxTypes.h"
#include "CException.h"
#include "CFile.h"
#include "DbcsPath.h"

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

CString FullPathOf(const char* path) {
    char buffer[MAX_PATH];
    DWORD n = GetFullPathNameA(path, MAX_PATH, buffer, nullptr);
    if (n == 0 || n >= MAX_PATH) return path;
    return buffer;
}

}  // namespace

CFile::~CFile() { Abort(); }

bool CFile::Open(const char* pszFileName, unsigned int nOpenFlags, CFileException* pError) {
    Abort();
    HANDLE h;
    DWORD existing = (nOpenFlags & modeCreate) ? GetFileAttributesA(pszFileName) : INVALID_FILE_ATTRIBUTES;
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) &&
        !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
        // Windows refuses to replace a read-only file; a process whose user
        // bypasses file modes (wine run by root) would cut it nonetheless.
        if (pError) *pError = CFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, pszFileName);
        return false;
    }
    if (nOpenFlags & modeCreate)
        h = CreateFileA(pszFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        h = CreateFileA(pszFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (pError) *pError = CFileException(CFileException::OsErrorToException(error), error, pszFileName);
        return false;
    }
    m_hFile = reinterpret_cast<intptr_t>(h);
    m_strFileName = FullPathOf(pszFileName);
    return true;
}

uint32_t CFile::GetLength() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(AsHandle(m_hFile), &size)) CFileException::ThrowOsError(GetLastError());
    if (size.QuadPart > 0xFFFFFFFFLL) CFileException::ThrowOsError(ERROR_ARITHMETIC_OVERFLOW);
    return static_cast<uint32_t>(size.QuadPart);
}

unsigned int CFile::Read(void* lpBuf, unsigned int nCount) {
    DWORD nRead = 0;
    if (nCount == 0) return 0;
    if (!ReadFile(AsHandle(m_hFile), lpBuf, nCount, &nRead, nullptr)) CFileException::ThrowOsError(GetLastError());
    return nRead;
}

void CFile::Write(const void* lpBuf, unsigned int nCount) {
    DWORD nWritten = 0;
    if (nCount == 0) return;
    if (!WriteFile(AsHandle(m_hFile), lpBuf, nCount, &nWritten, nullptr))
        CFileException::ThrowOsError(GetLastError(), m_strFileName);
    if (nWritten != nCount) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

void CFile::Close() {
    if (m_hFile == hFileNull) return;
    HANDLE h = AsHandle(m_hFile);
    m_hFile = hFileNull;
    m_strFileName.Empty();
    if (!CloseHandle(h)) CFileException::ThrowOsError(GetLastError());
}

void CFile::Abort() {
    if (m_hFile == hFileNull) return;
    CloseHandle(AsHandle(m_hFile));
    m_hFile = hFileNull;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const {
    const char* path = m_strFileName;
    const char* separator = LastPathSeparator(path);
    return separator ? CString(separator + 1) : m_strFileName;
}

bool CFile::GetStatus(const char* pszFileName, CFileStatus& rStatus) {
    if (pszFileName == nullptr || *pszFileName == '\0') return false;
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(pszFileName, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return false;

    // The volume must answer: a drive without a medium fails here.
    char volume[MAX_PATH];
    if (!GetVolumePathNameA(full, volume, MAX_PATH)) return false;
    if (!GetVolumeInformationA(volume, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0)) return false;

    // A directory entry of the path itself; a drive root has none.
    for (const char* p = full; *p; ++p)
        if (*p == '*' || *p == '?') return false;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(full, &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);

    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    rStatus.m_mtime = CTime(static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL);
    rStatus.m_size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    rStatus.m_attribute = data.dwFileAttributes;
    rStatus.m_szFullName = full;
    return true;
}

bool CFile::Remove(const char* pszFileName) { return DeleteFileA(pszFileName) != FALSE; }
