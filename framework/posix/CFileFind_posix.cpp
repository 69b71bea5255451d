// CFileFind over readdir. FindFile reads the whole directory, with the
// status of every entry that is neither a directory nor a link, and lets go
// of the directory before it returns: a search holds memory, never a
// descriptor. The scan keeps one search open per level of the tree, so a
// descriptor per search made a tree deeper than the limit of open files
// (1,024 by default) lose everything below that depth without a word.
//
// The entry type comes with the directory entry, so only files cost a stat,
// made relative to the open directory. Symbolic links are entries of their
// own: never directories, and reported by IsLink.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AfxTypes.h"
#include "CFileFind.h"
#include "PathLookup.h"

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace

struct CFileFind::State {
    struct Entry {
        std::string name;
        unsigned char type = DT_UNKNOWN;
        bool statOk = false;
        mode_t mode = 0;
        int64_t mtime = 0;
    };
    std::string root;  // the searched directory, no trailing separator
    std::vector<Entry> entries;
    size_t next = 0;  // index of the entry the next FindNextFile makes current

    const Entry& Current() const { return entries[next - 1]; }

    // The status of an entry that the listing did not stat (a directory, a
    // link), looked up by its path now that the directory is closed.
    bool StatLater(const Entry& e, struct stat& st) const {
        if (e.statOk) {
            st.st_mode = e.mode;
            st.st_mtime = static_cast<time_t>(e.mtime);
            return true;
        }
        return lstat((root + "/" + e.name).c_str(), &st) == 0;
    }
};

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
    delete m_pState;
    m_pState = nullptr;
}

bool CFileFind::FindFile(const char* pszPattern) {
    Close();
    // The pattern with its terminator must stay below the path limit.
    if (pszPattern == nullptr || std::strlen(pszPattern) + 1 >= PATH_MAX) return false;
    std::string pattern = pszPattern;
    size_t slash = pattern.rfind('/');
    std::string directory = AbsolutePath(slash == std::string::npos ? std::string() : pattern.substr(0, slash));
    if (directory.empty()) return false;
    DirHandle dir(opendir(directory.empty() ? "/" : directory.c_str()));
    if (!dir) return false;
    auto state = std::make_unique<State>();
    while (!directory.empty() && directory.back() == '/') directory.pop_back();
    state->root = std::move(directory);

    // A read error ends the listing after the last entry it gave.
    const int fd = dirfd(dir.get());
    while (const dirent* d = readdir(dir.get())) {
        State::Entry& e = state->entries.emplace_back();
        e.name = d->d_name;
        e.type = d->d_type;
        if (e.type == DT_DIR || e.type == DT_LNK) continue;
        struct stat st;
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        e.statOk = true;
        e.mode = st.st_mode;
        e.mtime = static_cast<int64_t>(st.st_mtime);
        if (e.type == DT_UNKNOWN) e.type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (state->entries.empty()) return false;
    m_pState = state.release();
    return true;
}

bool CFileFind::FindNextFile() {
    if (m_pState == nullptr || m_pState->next >= m_pState->entries.size()) return false;
    ++m_pState->next;
    return m_pState->next < m_pState->entries.size();
}

bool CFileFind::IsDots() const {
    const std::string& name = m_pState->Current().name;
    return name == "." || name == "..";
}

bool CFileFind::IsDirectory() const { return m_pState->Current().type == DT_DIR; }

bool CFileFind::IsLink() const { return m_pState->Current().type == DT_LNK; }

bool CFileFind::MatchesMask(unsigned long dwMask) const {
    if ((dwMask & FILE_ATTRIBUTE_DIRECTORY) && !IsDirectory()) return false;
    if (dwMask & FILE_ATTRIBUTE_READONLY) {
        struct stat st;
        if (!m_pState->StatLater(m_pState->Current(), st) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
            return false;
    }
    return true;
}

bool CFileFind::GetLastWriteTime(CTime& refTime) const {
    struct stat st;
    if (!m_pState->StatLater(m_pState->Current(), st)) return false;
    refTime = CTime(static_cast<int64_t>(st.st_mtime));
    return true;
}

CString CFileFind::GetFileName() const { return m_pState->Current().name.c_str(); }

CString CFileFind::GetFilePath() const { return (m_pState->root + "/" + m_pState->Current().name).c_str(); }
