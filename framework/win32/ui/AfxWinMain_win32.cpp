// The start-up routine. The program's one CWinApp has been constructed by
// static initialisation before this runs.
#include "CWinApp.h"
#include "CWnd.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    // A drive that is not ready makes a file operation fail instead of
    // stopping the program with a system box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return -1;
    pApp->InitApplicationName(hInstance);
    if (!pApp->InitInstance()) {
        if (pApp->m_pMainWnd != nullptr && pApp->m_pMainWnd->m_hWnd != nullptr) DestroyWindow(pApp->m_pMainWnd->m_hWnd);
        return pApp->ExitInstance();
    }
    return pApp->Run();
}
