// A modal dialog made from a template in the program's resources.
#pragma once

#include "CWnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    // With no parent, the application's main window owns the dialog.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Creates the window, runs the modal loop until EndDialog, destroys the
    // window and returns EndDialog's result; -1 when the window could not be
    // made.
    virtual int DoModal();
    // Called once the window and its controls exist and before it is shown;
    // fills the controls from the members. TRUE puts the focus on the first
    // tab stop.
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);

protected:
    // IDOK: reads the controls back (UpdateData(TRUE)) and ends with IDOK.
    virtual void OnOK();
    // IDCANCEL: ends with IDCANCEL.
    virtual void OnCancel();

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    BOOL HandleInitDialog(HWND hWnd);
};
