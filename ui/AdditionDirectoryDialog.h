// Asks the user for a directory with the shell's folder browser. Not a
// window of its own: the browser is the system's.
#pragma once

#include "AfxWin.h"

class CAdditionDirectoryDialog : public CObject {
    DECLARE_DYNAMIC(CAdditionDirectoryDialog)
public:
    CAdditionDirectoryDialog() = default;
    ~CAdditionDirectoryDialog() override = default;

    // IDOK with the chosen folder's full path in m_strPath; IDCANCEL when the
    // user cancelled or the choice has no file-system path, m_strPath then
    // unchanged.
    virtual int DoModal();

    CString m_strPath;
};
