/*
 * Gives exceptions their message texts, throws them for callers, and reports them through one
 * replaceable handler shared by the whole program, which at first writes to standard error.
 */
#include "CException.h"

#include <cstdio>

#include "FileErrorTexts.h"

namespace {

void ReportToStandardError(AfxReportKind, const CString& text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

AfxReportHandler g_reportHandler = ReportToStandardError;

}  // namespace

AfxReportHandler AfxSetReportHandler(AfxReportHandler handler) {
    AfxReportHandler previous = g_reportHandler;
    // Null brings back the standard error handler, so ReportError can call the pointer unchecked.
    // The previous handler is returned so that a caller can restore it.
    g_reportHandler = handler ? handler : ReportToStandardError;
    return previous;
}

void CException::ReportError() const { g_reportHandler(AfxReportKind::fileError, GetErrorMessage()); }

void CMemoryException::ReportError() const { g_reportHandler(AfxReportKind::outOfMemory, GetErrorMessage()); }

CString CMemoryException::GetErrorMessage() const { return kMemoryText; }

CString CFileException::GetErrorMessage() const {
    int cause = m_cause;
    // Keeps the index inside the table of texts.
    if (cause < none || cause > endOfFile) cause = generic;
    CString text = kFileErrorTexts[cause];
    text.Replace("%1", m_strFileName.IsEmpty() ? kUntitledFileName : m_strFileName.GetString());
    return text;
}

void CFileException::ThrowOsError(long lOsError, const char* pszFileName) {
    // The cause is derived from the system's error number, and the exception carries both.
    throw CFileException(OsErrorToException(lOsError), lOsError, pszFileName);
}

void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowFileException(int cause, long lOsError, const char* pszFileName) {
    throw CFileException(cause, lOsError, pszFileName);
}
