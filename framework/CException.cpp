#include "CException.h"

#include <cstdio>

namespace {

// Texts of the file-error report, indexed by cause. "%1" stands for the path.
const char* const kFileErrorTexts[] = {
    "%1 についてのｴﾗｰはありません。",                      // none
    "%1 へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。",          // generic
    "%1 が見つかりませんでした。",                          // fileNotFound
    "%1 のﾊﾟｽの全部または一部が無効です。",                  // badPath
    "%1 へのｱｸｾｽ中に開いているﾌｧｲﾙが多すぎました。",          // tooManyOpenFiles
    "%1 へのｱｸｾｽは拒否されました。",                        // accessDenied
    "%1 に無効なﾌｧｲﾙ ﾊﾝﾄﾞﾙが使われました。",                  // invalidFile
    "%1 は現在のﾃﾞｨﾚｸﾄﾘなので削除できません。",              // removeCurrentDir
    "%1 へのｱｸｾｽ中にﾃﾞｨﾚｸﾄﾘがいっぱいになりました。",          // directoryFull
    "%1 へのｱｸｾｽ中にｼｰｸ ｴﾗｰが発生しました。",                // badSeek
    "%1 へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。",       // hardIO
    "%1 へのｱｸｾｽ中に共有違反が発生しました。",                // sharingViolation
    "%1 へのｱｸｾｽ中にﾛｯｸ違反が発生しました。",                // lockViolation
    "%1 へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。",         // diskFull
    "%1 へのｱｸｾｽ中にﾌｧｲﾙの終わりを越えて読もうとしました。",   // endOfFile
};

const char kUntitledFileName[] = "無題のﾌｧｲﾙ";
const char kMemoryText[] = "ﾒﾓﾘが不足しています。";

void ReportToStandardError(AfxReportKind, const CString& text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

AfxReportHandler g_reportHandler = ReportToStandardError;

}  // namespace

AfxReportHandler AfxSetReportHandler(AfxReportHandler handler) {
    AfxReportHandler previous = g_reportHandler;
    g_reportHandler = handler ? handler : ReportToStandardError;
    return previous;
}

void CException::ReportError() const { g_reportHandler(AfxReportKind::fileError, GetErrorMessage()); }

void CMemoryException::ReportError() const { g_reportHandler(AfxReportKind::outOfMemory, GetErrorMessage()); }

CString CMemoryException::GetErrorMessage() const { return kMemoryText; }

CString CFileException::GetErrorMessage() const {
    int cause = m_cause;
    if (cause < none || cause > endOfFile) cause = generic;
    CString text = kFileErrorTexts[cause];
    text.Replace("%1", m_strFileName.IsEmpty() ? kUntitledFileName : m_strFileName.GetString());
    return text;
}

void CFileException::ThrowOsError(long lOsError, const char* pszFileName) {
    throw CFileException(OsErrorToException(lOsError), lOsError, pszFileName);
}

void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowFileException(int cause, long lOsError, const char* pszFileName) {
    throw CFileException(cause, lOsError, pszFileName);
}
