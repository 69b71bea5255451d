#pragma once

#include <cstdint>

#include "CString.h"

// The root of a tree whose files are opened with CFile::OpenBelow. On POSIX
// it holds the directory open, and files are opened relative to it; on
// Windows it holds the path, and a file lies below it when its path begins
// with the root's.
class CTreeRoot {
public:
    CTreeRoot() = default;
    ~CTreeRoot() { Close(); }
    CTreeRoot(const CTreeRoot&) = delete;
    CTreeRoot& operator=(const CTreeRoot&) = delete;

    // FALSE when pszDirectory is no directory that can be held: on POSIX one
    // that cannot be opened, on Windows a file (a path whose attributes cannot
    // be read at all, like a share's root, is held).
    bool Open(const char* pszDirectory);
    void Close();
    // The part of pszPath below the root (no leading separator), or null
    // when pszPath does not lie below it.
    const char* Below(const char* pszPath) const;

private:
    friend class CFile;
    intptr_t m_hDirectory = -1;
    CString m_strPrefix;  // the root's path and one separator
    bool m_bOpen = false;
};
