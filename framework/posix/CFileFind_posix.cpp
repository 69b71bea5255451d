// CFileFind over readdir. The entry type comes with the directory entry, so
// only files cost a stat, made relative to the open directory. Symbolic links
// are entries of their own and never count as directories.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "AfxTypes.h"
#include "CFileFind.h"

struct CFileFind::State {
    DIR* dir = nullptr;
    std::string root;  // the searched directory, no trailing separator
    struct Entry {
        std::string name;
        unsigned char type = DT_UNKNOWN;
    } current, next;
    bool hasNext = false;
    mutable bool statDone = false;
    mutable bool statOk = false;
    mutable struct stat st;

    bool ReadNext() {
        errno = 0;
        struct dirent* d = readdir(dir);
        if (d == nullptr) return false;
        next.name = d->d_name;
        next.type = d->d_type;
        return true;
    }

    const struct stat* Stat() const {
        if (!statDone) {
            statDone = true;
            statOk = fstatat(dirfd(dir), current.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        }
        return statOk ? &st : nullptr;
    }
};

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
    if (m_pState == nullptr) return;
    if (m_pState->dir) closedir(m_pState->dir);
    delete m_pState;
    m_pState = nullptr;
}

bool CFileFind::FindFile(const char* pszPattern) {
    Close();
    if (pszPattern == nullptr || std::strlen(pszPattern) >= PATH_MAX) return false;
    std::string pattern = pszPattern;
    size_t slash = pattern.rfind('/');
    std::string directory = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    if (directory.empty() || directory[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        directory = std::string(cwd) + (directory.empty() ? "" : "/" + directory);
    }
    std::string openPath = directory.empty() ? "/" : directory;
    DIR* dir = opendir(openPath.c_str());
    if (dir == nullptr) return false;
    m_pState = new State;
    m_pState->dir = dir;
    while (!directory.empty() && directory.back() == '/') directory.pop_back();
    m_pState->root = directory;
    m_pState->hasNext = m_pState->ReadNext();
    if (!m_pState->hasNext) {
        Close();
        return false;
    }
    return true;
}

bool CFileFind::FindNextFile() {
    if (m_pState == nullptr || !m_pState->hasNext) return false;
    // A swap rather than a copy: the entry read ahead becomes current, and
    // the old current's storage is reused for the next name.
    std::swap(m_pState->current, m_pState->next);
    m_pState->statDone = false;
    m_pState->hasNext = m_pState->ReadNext();
    return m_pState->hasNext;
}

bool CFileFind::IsDots() const {
    const std::string& name = m_pState->current.name;
    return name == "." || name == "..";
}

bool CFileFind::IsDirectory() const {
    unsigned char type = m_pState->current.type;
    if (type != DT_UNKNOWN) return type == DT_DIR;
    const struct stat* st = m_pState->Stat();
    return st && S_ISDIR(st->st_mode);
}

bool CFileFind::MatchesMask(unsigned long dwMask) const {
    if ((dwMask & FILE_ATTRIBUTE_DIRECTORY) && !IsDirectory()) return false;
    if (dwMask & FILE_ATTRIBUTE_READONLY) {
        const struct stat* st = m_pState->Stat();
        if (!st || (st->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) return false;
    }
    return true;
}

bool CFileFind::GetLastWriteTime(CTime& refTime) const {
    const struct stat* st = m_pState->Stat();
    if (st == nullptr) return false;
    refTime = CTime(static_cast<int64_t>(st->st_mtime));
    return true;
}

CString CFileFind::GetFileName() const { return m_pState->current.name.c_str(); }

CString CFileFind::GetFilePath() const { return (m_pState->root + "/" + m_pState->current.name).c_str(); }
