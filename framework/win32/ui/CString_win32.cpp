#include "AfxTypes.h"
#include "CString.h"
#include "CWinApp.h"

int CString::LoadString(unsigned int nID) {
    // A string resource holds at most 4095 characters of up to two bytes.
    char buffer[8192];
    int n = ::LoadStringA(AfxGetResourceHandle(), nID, buffer, sizeof(buffer));
    *this = CString(buffer, n);
    return n > 0;
}
