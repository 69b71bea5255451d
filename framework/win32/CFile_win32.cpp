// CFile over the Windows file API. Both open modes share nothing: while the
// program holds a file, nobody else can open it, and a file held by someone
// else cannot be opened.
#include "AfxTypes.h"
#include "CException.h"
#include "CFile.h"
#include "CTreeRoot.h"
#include "DbcsPath.h"
#include "FileTimes.h"

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool Fail(CFileException* pError, DWORD error, const char* pszFileName) {
    if (pError) *pError = CFileException(CFileException::OsErrorToException(error), error, pszFileName);
    return false;
}

bool IdentityOf(HANDLE h, CFileIdentity& rIdentity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    rIdentity.m_nVolume = info.dwVolumeSerialNumber;
    rIdentity.m_nIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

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
    if (!(nOpenFlags & modeCreate)) {
        h = CreateFileA(pszFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return TakeForReading(reinterpret_cast<intptr_t>(h), pszFileName, pError);
    }
    h = CreateFileA(pszFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(pError, GetLastError(), pszFileName);
    m_hFile = reinterpret_cast<intptr_t>(h);
    m_strFileName = FullPathOf(pszFileName);
    return true;
}

// The scan passes over links, so only a link made after the scan could lead
// a source elsewhere; the path is opened as it stands.
bool CFile::OpenBelow(const CTreeRoot& root, const char* pszFileName, CFileException* pError) {
    Abort();
    if (root.Below(pszFileName) == nullptr) return Fail(pError, ERROR_PATH_NOT_FOUND, pszFileName);
    return Open(pszFileName, modeRead, pError);
}

bool CFile::TakeForReading(intptr_t hFile, const char* pszFileName, CFileException* pError) {
    if (reinterpret_cast<HANDLE>(hFile) == INVALID_HANDLE_VALUE) return Fail(pError, GetLastError(), pszFileName);
    m_hFile = hFile;
    m_strFileName = FullPathOf(pszFileName);
    return true;
}

bool CFile::GetIdentity(CFileIdentity& rIdentity) const {
    if (m_hFile == hFileNull) return false;
    if (!m_bKnownIdentity) {
        if (!IdentityOf(AsHandle(m_hFile), m_identity)) return false;
        m_bKnownIdentity = true;
    }
    rIdentity = m_identity;
    return true;
}

bool CFile::GetIdentity(const char* pszFileName, CFileIdentity& rIdentity) {
    // No access asked and everything shared: this open disturbs nobody.
    HANDLE h = CreateFileA(pszFileName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool known = IdentityOf(h, rIdentity);
    CloseHandle(h);
    return known;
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
    m_bKnownIdentity = false;
    if (!CloseHandle(h)) CFileException::ThrowOsError(GetLastError());
}

void CFile::Abort() {
    if (m_hFile == hFileNull) return;
    CloseHandle(AsHandle(m_hFile));
    m_hFile = hFileNull;
    m_strFileName.Empty();
    m_bKnownIdentity = false;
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

    rStatus.m_mtime = CTime(FileTimeToSeconds(data.ftLastWriteTime));
    rStatus.m_size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    rStatus.m_attribute = data.dwFileAttributes;
    rStatus.m_szFullName = full;
    return true;
}

bool CFile::Remove(const char* pszFileName) { return DeleteFileA(pszFileName) != FALSE; }

// The root is only a spelling: a path lies below it when it begins with it,
// and is then opened directly. Its attributes can only refuse a file, since
// some directories that can be searched and whose files open have none to
// read: a share's root (\\server\share) answers ERROR_BAD_NETPATH, and a
// directory whose name ends in a space is asked for without it (the path
// rules drop trailing spaces from a path's last component only).
bool CTreeRoot::Open(const char* pszDirectory) {
    Close();
    if (pszDirectory == nullptr || *pszDirectory == '\0') return false;
    const DWORD attributes = GetFileAttributesA(pszDirectory);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Spelled as the scan spells the paths it lists, which come from the full
    // path of the search pattern in the directory: a drive root keeps its one
    // separator, a last component its trailing spaces.
    const CString pattern = FullPathOf(CString(pszDirectory) + "\\*.*");
    const char* last = LastPathSeparator(pattern);
    if (last == nullptr) return false;
    m_strPrefix = CString(pattern, static_cast<int>(last + 1 - pattern.GetString()));
    m_bOpen = true;
    return true;
}

void CTreeRoot::Close() { m_bOpen = false; }
