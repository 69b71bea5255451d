// A directory search. FindFile starts it; each FindNextFile makes the next
// entry current and says whether a further entry follows, so the entry made
// current by a FindNextFile that returns false is the last one and still valid.
#pragma once

#include "CString.h"
#include "CTime.h"

class CFileFind {
public:
    CFileFind() = default;
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // pszPattern is a directory, a separator and "*.*" (every entry). FALSE
    // when nothing matches or the directory cannot be read.
    bool FindFile(const char* pszPattern);
    bool FindNextFile();
    void Close();

    bool IsDots() const;
    bool IsDirectory() const;
    // The current entry is a link that names another place: a symbolic link
    // (to a file or a directory), or on Windows a junction or mount point.
    // Such an entry still carries the attributes of what it is, a directory
    // link the directory attribute included.
    bool IsLink() const;
    // True when the current entry carries every attribute bit in dwMask.
    bool MatchesMask(unsigned long dwMask) const;
    // The current entry's last-write time in whole seconds.
    bool GetLastWriteTime(CTime& refTime) const;
    CString GetFileName() const;
    // The searched directory without a trailing separator, a separator and
    // the current entry's name.
    CString GetFilePath() const;

private:
    struct State;  // defined by each platform's implementation
    State* m_pState = nullptr;
};
