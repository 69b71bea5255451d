#include "WatchApp.h"

#include "WatchDialog.h"

BEGIN_MESSAGE_MAP(CWatchApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name: the framework names the application after the executable, and
// that name captions every message box.
CWatchApp::CWatchApp() : CWinApp(nullptr) {}

CWatchApp theApp;

BOOL CWatchApp::InitInstance() {
    Enable3dControlsStatic();

    CWatchDialog dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The dialog has closed and the program is done: no message loop.
    return FALSE;
}
