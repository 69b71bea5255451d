// CFileFind over FindFirstFileA/FindNextFileA, one entry ahead so that
// FindNextFile can say whether a further entry follows.
#include "AfxTypes.h"
#include "CFileFind.h"
#include "DbcsPath.h"

struct CFileFind::State {
    HANDLE h = INVALID_HANDLE_VALUE;
    CString root;  // the searched directory without a trailing separator
    WIN32_FIND_DATAA current{};
    WIN32_FIND_DATAA next{};
    bool hasNext = false;
};

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
    if (m_pState == nullptr) return;
    if (m_pState->h != INVALID_HANDLE_VALUE) ::FindClose(m_pState->h);
    delete m_pState;
    m_pState = nullptr;
}

bool CFileFind::FindFile(const char* pszPattern) {
    Close();
    if (pszPattern == nullptr) return false;
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(pszPattern, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return false;

    auto* state = new State;
    state->h = ::FindFirstFileA(full, &state->next);
    if (state->h == INVALID_HANDLE_VALUE) {
        delete state;
        return false;
    }
    const char* separator = LastPathSeparator(full);
    state->root = separator ? CString(full, static_cast<int>(separator - full)) : CString();
    state->hasNext = true;
    m_pState = state;
    return true;
}

bool CFileFind::FindNextFile() {
    if (m_pState == nullptr || !m_pState->hasNext) return false;
    m_pState->current = m_pState->next;
    m_pState->hasNext = ::FindNextFileA(m_pState->h, &m_pState->next) != FALSE;
    return m_pState->hasNext;
}

bool CFileFind::IsDots() const {
    const char* name = m_pState->current.cFileName;
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool CFileFind::IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }

bool CFileFind::MatchesMask(unsigned long dwMask) const {
    DWORD attributes = m_pState->current.dwFileAttributes;
    // A directory link or junction redirects elsewhere, possibly to one of its
    // own ancestors; it is not a directory of this tree, so no walk enters it.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
    return (attributes & dwMask) == dwMask;
}

bool CFileFind::GetLastWriteTime(CTime& refTime) const {
    ULARGE_INTEGER t;
    t.LowPart = m_pState->current.ftLastWriteTime.dwLowDateTime;
    t.HighPart = m_pState->current.ftLastWriteTime.dwHighDateTime;
    // 100 ns units since 1601 to whole seconds since 1970, rounded down.
    refTime = CTime(static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL);
    return true;
}

CString CFileFind::GetFileName() const { return m_pState->current.cFileName; }

CString CFileFind::GetFilePath() const { return m_pState->root + "\\" + m_pState->current.cFileName; }
