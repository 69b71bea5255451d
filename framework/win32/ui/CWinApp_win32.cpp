#include "CWinApp.h"

#include "CException.h"
#include "CWnd.h"
#include "DbcsPath.h"

namespace {

CWinApp* g_pApp = nullptr;

// Reports of file and memory errors are message boxes like the program's
// own, captioned with the application name and owned by the main window.
// Memory exhaustion is shown system-modal, since little else may still work.
void ReportInMessageBox(AfxReportKind kind, const CString& text) {
    if (kind == AfxReportKind::outOfMemory)
        AfxMessageBox(text, MB_SYSTEMMODAL | MB_ICONEXCLAMATION | MB_OK);
    else
        AfxMessageBox(text, MB_ICONSTOP | MB_OK);
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* lpszAppName) {
    if (lpszAppName != nullptr) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    g_pApp = this;
    AfxSetReportHandler(&ReportInMessageBox);
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr; }

HINSTANCE AfxGetResourceHandle() {
    return g_pApp != nullptr && g_pApp->m_hInstance != nullptr ? g_pApp->m_hInstance : GetModuleHandleA(nullptr);
}

CString AfxAppNameFromPath(const char* lpszModulePath) {
    const char* separator = LastPathSeparator(lpszModulePath);
    const char* name = separator != nullptr ? separator + 1 : lpszModulePath;
    // After the last separator a '.' can only be a single-byte character:
    // trail bytes of the code page never reach as low as 0x2E.
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0')
            ++p;
        else if (*p == '.')
            dot = p;
    }
    return dot != nullptr ? CString(name, static_cast<int>(dot - name)) : CString(name);
}

void CWinApp::InitApplicationName(HINSTANCE hInstance) {
    m_hInstance = hInstance;
    if (m_pszAppName != nullptr) return;
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(hInstance, path, MAX_PATH);
    path[n < MAX_PATH ? n : MAX_PATH] = '\0';
    m_strAppName = AfxAppNameFromPath(path);
    m_pszAppName = m_strAppName;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ExitInstance();
    return static_cast<int>(msg.wParam);
}

// Nothing is kept between runs, so there is nothing to write on the way out.
int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
}

BOOL CWinApp::Enable3dControlsStatic() { return FALSE; }

// The program ships no help content.
void CWinApp::OnHelp() {}

UINT AfxMessageBoxType(UINT nType) {
    if ((nType & MB_ICONMASK) != 0) return nType;
    switch (nType & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL: return nType | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL: return nType | MB_ICONQUESTION;
    default: return nType;
    }
}

int CWinApp::DoMessageBox(const char* lpszPrompt, UINT nType, UINT) {
    HWND hOwner = CWnd::GetSafeOwner(nullptr);
    return MessageBoxA(hOwner, lpszPrompt, m_pszAppName, AfxMessageBoxType(nType));
}

int AfxMessageBox(const char* lpszText, UINT nType, UINT nIDHelp) {
    if (g_pApp != nullptr) return g_pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return MessageBoxA(nullptr, lpszText, nullptr, AfxMessageBoxType(nType));
}
