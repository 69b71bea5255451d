// An unbuffered file. Open reports failure by its result; taking the length,
// reading, writing and closing raise CFileException. Both open modes that the
// program uses are exclusive where the platform has share modes.
#pragma once

#include <cstdint>

#include "CString.h"
#include "CTime.h"

class CFileException;
class CTreeRoot;

// What makes a file the same file whatever name or path reaches it: the
// volume and the file's index on it (on POSIX the device and the inode).
struct CFileIdentity {
    uint64_t m_nVolume = 0;
    uint64_t m_nIndex = 0;
    friend bool operator==(const CFileIdentity& a, const CFileIdentity& b) {
        return a.m_nVolume == b.m_nVolume && a.m_nIndex == b.m_nIndex;
    }
    friend bool operator!=(const CFileIdentity& a, const CFileIdentity& b) { return !(a == b); }
};

struct CFileStatus {
    CTime m_mtime;
    uint64_t m_size = 0;
    unsigned int m_attribute = 0;
    CString m_szFullName;
};

class CFile {
public:
    enum OpenFlags : unsigned int {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
    };

    CFile() = default;
    // Closes a file still open, without raising.
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead opens an existing regular file for reading. modeCreate|modeWrite
    // creates the file or cuts it to length zero; an existing read-only file is
    // refused. FALSE on failure, with the cause in pError when one is given.
    bool Open(const char* pszFileName, unsigned int nOpenFlags, CFileException* pError = nullptr);
    // modeRead for a file that lies below root: where the platform allows,
    // no link is followed on the way from root to the file, the file's own
    // name included, so the open cannot leave the tree (a directory swapped
    // for a link after the scan). A path outside root fails.
    bool OpenBelow(const CTreeRoot& root, const char* pszFileName, CFileException* pError = nullptr);

    // The length in bytes; raises when it cannot be had or does not fit 32 bits.
    // For a file opened for reading it may be the length the file had when it
    // was opened, where the open learned it anyway.
    uint32_t GetLength() const;
    // Reads up to nCount bytes and returns how many were read.
    unsigned int Read(void* lpBuf, unsigned int nCount);
    // Writes all nCount bytes; a short write is reported as a full disk.
    void Write(const void* lpBuf, unsigned int nCount);
    void Close();
    // Closes without raising.
    void Abort();

    bool IsOpen() const { return m_hFile != hFileNull; }
    // The open file's identity; FALSE when the platform cannot tell it.
    bool GetIdentity(CFileIdentity& rIdentity) const;
    // The identity of the file at a path, a link itself rather than what it
    // names.
    static bool GetIdentity(const char* pszFileName, CFileIdentity& rIdentity);
    // The text after the open file's last path separator.
    CString GetFileName() const;
    CString GetFilePath() const { return m_strFileName; }

    // TRUE when the path's volume answers and the path itself has a
    // directory entry (so FALSE for a drive root).
    static bool GetStatus(const char* pszFileName, CFileStatus& rStatus);
    // Deletes a file; FALSE when it could not be deleted.
    static bool Remove(const char* pszFileName);

    static constexpr intptr_t hFileNull = -1;

private:
    // Takes a handle just opened for reading, or reports why the open failed.
    bool TakeForReading(intptr_t hFile, const char* pszFileName, CFileException* pError);

    intptr_t m_hFile = hFileNull;
    CString m_strFileName;
    int64_t m_nLengthAtOpen = -1;      // -1: ask the open file
    mutable CFileIdentity m_identity;  // valid when m_bKnownIdentity
    mutable bool m_bKnownIdentity = false;
};
