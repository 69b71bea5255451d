// The errors that the framework raises. They are thrown by value and leave
// the program's handlers uncaught; the window-message dispatch catches them
// and shows ReportError's box.
#pragma once

#include "CString.h"
#include "FileErrorCauses.h"

// How a report reaches the user. The window layer installs its message boxes;
// until then reports go to the standard error stream.
enum class AfxReportKind { fileError, outOfMemory };
typedef void (*AfxReportHandler)(AfxReportKind kind, const CString& text);
// Installs handler and returns the one it replaces.
AfxReportHandler AfxSetReportHandler(AfxReportHandler handler);

class CException {
public:
    virtual ~CException() = default;
    // The text that the report shows.
    virtual CString GetErrorMessage() const = 0;
    // Shows the report (the file-error or memory box) and returns once the
    // user has dismissed it.
    virtual void ReportError() const;
};

class CMemoryException : public CException {
public:
    CString GetErrorMessage() const override;
    void ReportError() const override;
};

class CFileException : public CException, public FileErrorCauses {
public:
    CFileException(int cause = none, long lOsError = -1, const char* pszFileName = nullptr)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(pszFileName) {}

    // The cause's text with "%1" replaced by the file's path, or by the
    // placeholder name when the error carries no path.
    CString GetErrorMessage() const override;

    // The cause that a platform error code falls under.
    static int OsErrorToException(long lOsError);
    // Throws the error for a platform error code.
    [[noreturn]] static void ThrowOsError(long lOsError, const char* pszFileName = nullptr);

    int m_cause;
    long m_lOsError;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(int cause, long lOsError = -1, const char* pszFileName = nullptr);
