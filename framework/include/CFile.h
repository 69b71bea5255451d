// An unbuffered file. Open reports failure by its result; taking the length,
// reading, writing and closing raise CFileException. Both open modes that the
// program uses are exclusive where the platform has share modes.
#pragma once

#include <cstdint>

#include "CString.h"
#include "CTime.h"

class CFileException;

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
    intptr_t m_hFile = hFileNull;
    CString m_strFileName;
    int64_t m_nLengthAtOpen = -1;  // -1: ask the open file
};
