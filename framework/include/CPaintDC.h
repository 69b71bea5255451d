// The paint context of one WM_PAINT: painting begins when it is constructed
// and ends when it is destroyed.
#pragma once

#include "CDC.h"

class CWnd;

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};
