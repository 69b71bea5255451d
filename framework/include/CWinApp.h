// The application object. Exactly one exists, constructed statically; the
// framework's start-up routine (WinMain) names it after the executable,
// calls InitInstance, runs the message loop only when InitInstance returns
// TRUE, and ends with ExitInstance.
#pragma once

#include "CCmdTarget.h"
#include "CString.h"

class CWnd;

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // A null name lets the start-up routine take the executable's name.
    explicit CWinApp(const char* lpszAppName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // The message loop, until WM_QUIT; then ExitInstance.
    virtual int Run();
    // The process's exit code.
    virtual int ExitInstance();
    // Shows AfxMessageBox's box: the type completed by AfxMessageBoxType,
    // the application name as caption, the main window as owner.
    virtual int DoMessageBox(const char* lpszPrompt, UINT nType, UINT nIDPrompt);

    // The icon resource at the system's large icon size.
    HICON LoadIcon(UINT nIDResource) const;
    // Stands in for the old three-dimensional control library, which every
    // system since Windows 95 has built in; does nothing.
    BOOL Enable3dControlsStatic();

    // Names the application and records the instance; the start-up routine
    // calls it before InitInstance.
    void InitApplicationName(HINSTANCE hInstance);

    afx_msg void OnHelp();

    const char* m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    CString m_strAppName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetResourceHandle();

// The box type that DoMessageBox shows for nType: with no icon named, OK and
// OK/Cancel boxes get the exclamation mark, Yes/No boxes the question mark.
UINT AfxMessageBoxType(UINT nType);
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The application name for an executable's path: the file name without its
// directory and extension.
CString AfxAppNameFromPath(const char* lpszModulePath);
