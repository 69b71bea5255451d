// A window the framework has attached to an object. Messages to it go through
// the object's message map; what the map does not handle, and what a handler
// passes on with Default, goes to the window's original procedure.
//
// An exception of the framework's that leaves a handler is caught where the
// message entered the object and reported there (CException::ReportError);
// the window goes on. While such a report waits for the user, the timer
// messages of every attached window are dropped, not queued: ticks cannot
// start work that would raise and report again on top of it, and the first
// tick after the report comes with the timer's next period.
#pragma once

#include "CCmdTarget.h"
#include "CMenu.h"

class CDataExchange;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to hWnd, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // TRUE: controls to members; FALSE: members to controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    // The window's system menu (its own copy when bRevert is FALSE), or null
    // when it has none. The object is the window's and stays valid while the
    // window lives.
    CMenu* GetSystemMenu(BOOL bRevert);
    // A repeating timer whose ticks arrive as WM_TIMER with nIDEvent.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // The window that should own a box or dialog opened for pParent: the
    // parent's, or when none is given the application's main window (its
    // last active pop-up); null when there is no such window yet.
    static HWND GetSafeOwner(CWnd* pParent);

    // The entry point of messages for attached windows.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Looks the message up in the message map; FALSE when nothing handles it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // What the window would have done without its object.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Hands the message being handled to DefWindowProc.
    LRESULT Default();
    // The last message the window gets; the object lets go of it here.
    virtual void PostNcDestroy();

    afx_msg void OnDestroy();

    // Makes this object the window's: messages reach WindowProc from now on.
    void Attach(HWND hWnd);
    void Detach();

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    WNDPROC m_pfnSuper = nullptr;
    CMenu m_menuSystem;
};

// Routes a message to the object attached to hWnd, catching and reporting
// framework exceptions.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
