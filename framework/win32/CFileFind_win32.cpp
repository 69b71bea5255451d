// CFileFind over FindFirstFileA/FindNextFileA, one entry ahead so that
// FindNextFile can say whether a further entry follows.
#include <memory>

#include "AfxTypes.h"
#include "CFileFind.h"
#include "DbcsPath.h"
#include "FileTimes.h"
#include "ReparseTags.h"

struct CFileFind::State {
    HANDLE h = INVALID_HANDLE_VALUE;
    CString root;  // the searched directory without a trailing separator
    WIN32_FIND_DATAA current{};
    WIN32_FIND_DATAA next{};
    bool hasNext = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
    }
};

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
    delete m_pState;
    m_pState = nullptr;
}

bool CFileFind::FindFile(const char* pszPattern) {
    Close();
    if (pszPattern == nullptr) return false;
    // The absolute pattern with its terminator must stay below MAX_PATH: a
    // pattern that reaches the limit contributes nothing.
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(pszPattern, MAX_PATH, full, nullptr);
    if (n == 0 || n + 1 >= MAX_PATH) return false;

    // Owned until the search is complete, so that running out of memory on
    // the way releases the search handle too.
    auto state = std::make_unique<State>();
    state->h = ::FindFirstFileA(full, &state->next);
    if (state->h == INVALID_HANDLE_VALUE) return false;
    const char* separator = LastPathSeparator(full);
    state->root = separator ? CString(full, static_cast<int>(separator - full)) : CString();
    state->hasNext = true;
    m_pState = state.release();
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

// For an entry with the reparse attribute, the search reports the reparse
// tag in dwReserved0. Wine leaves it 0 for a link to a directory, and shows a
// link to a file as a plain file, which is therefore not recognised here.
bool CFileFind::IsLink() const {
    return IsNameSurrogateLink(m_pState->current.dwFileAttributes, m_pState->current.dwReserved0);
}

bool CFileFind::MatchesMask(unsigned long dwMask) const {
    return (m_pState->current.dwFileAttributes & dwMask) == dwMask;
}

bool CFileFind::GetLastWriteTime(CTime& refTime) const {
    refTime = CTime(FileTimeToSeconds(m_pState->current.ftLastWriteTime));
    return true;
}

CString CFileFind::GetFileName() const { return m_pState->current.cFileName; }

CString CFileFind::GetFilePath() const { return m_pState->root + "\\" + m_pState->current.cFileName; }
