// The shell's folder browser, from the desktop down, not pointed at the
// current path. Only file-system folders can be confirmed.
#include <shlobj.h>

#include "AdditionDirectoryDialog.h"
#include "AppTexts.h"

int CAdditionDirectoryDialog::DoModal() {
    char szBuffer[MAX_PATH];
    BROWSEINFOA bi;
    ZeroMemory(&bi, sizeof(bi));
    CWnd* pMainWnd = AfxGetMainWnd();
    bi.hwndOwner = pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr;
    bi.pidlRoot = nullptr;
    bi.pszDisplayName = szBuffer;
    bi.lpszTitle = QM_TEXT_PICKER_TITLE;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = nullptr;
    bi.lParam = 0;

    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    if (pidl == nullptr) return IDCANCEL;
    // The same buffer: the display name the browser left there is not used.
    BOOL bPath = SHGetPathFromIDListA(pidl, szBuffer);
    CoTaskMemFree(pidl);
    if (bPath != TRUE) return IDCANCEL;
    m_strPath = szBuffer;
    return IDOK;
}
