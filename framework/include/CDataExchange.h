// Data exchange between a window's controls and its members: one pass of
// DoDataExchange runs either toward the controls or back from them.
#pragma once

#include "AfxTypes.h"
#include "CString.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: from the controls into the members
    CWnd* m_pDlgWnd;
};

// Copies the text of control nIDC into value, or value into the control.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
