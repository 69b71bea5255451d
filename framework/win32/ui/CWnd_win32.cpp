// Windows are attached by subclassing: the object's procedure (AfxWndProc)
// replaces the window's, and the window's original procedure (for a dialog,
// the system's dialog procedure) becomes DefWindowProc. So a message the map
// does not take, or one a handler passes on with Default, gets exactly the
// handling it would have had without the object.
#include <unordered_map>

#include "AfxDispatch.h"
#include "CDC.h"
#include "CDataExchange.h"
#include "CPaintDC.h"
#include "CWinApp.h"
#include "CWnd.h"

namespace {

// All windows live on the one user-interface thread.
std::unordered_map<HWND, CWnd*>& HandleMap() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// The message being handled, for Default. Saved and restored around each
// dispatch, since handlers run nested modal loops.
struct CurrentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
CurrentMessage g_current;

int g_nReports = 0;

}  // namespace

bool AfxIsReporting() { return g_nReports > 0; }

void AfxReportFromDispatch(const CException& e) {
    struct Depth {
        Depth() { ++g_nReports; }
        ~Depth() { --g_nReports; }
    } depth;
    try {
        e.ReportError();
    } catch (const CException&) {
        // Building the report itself failed (no memory for its text); there
        // is nothing left to show it with.
    } catch (const std::bad_alloc&) {
    }
}

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::~CWnd() {
    if (m_hWnd != nullptr) Detach();
    // A window that was never made (a dialog whose template is missing)
    // sends none of the messages that let go of the main-window pointer, and
    // the start-up routine reads it once InitInstance has returned.
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this) pApp->m_pMainWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto it = HandleMap().find(hWnd);
    return it == HandleMap().end() ? nullptr : it->second;
}

void CWnd::Attach(HWND hWnd) {
    m_hWnd = hWnd;
    HandleMap()[hWnd] = this;
    m_pfnSuper =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
}

void CWnd::Detach() {
    if (m_pfnSuper != nullptr && IsWindow(m_hWnd))
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    HandleMap().erase(m_hWnd);
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    m_menuSystem.m_hMenu = nullptr;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr) return DefWindowProcA(hWnd, message, wParam, lParam);
    // A tick while a report waits could start the very work that raised it
    // and stack report on report; it is dropped, and the next tick after the
    // report comes as usual.
    if (message == WM_TIMER && AfxIsReporting()) return 0;

    CurrentMessage saved = g_current;
    g_current = {message, wParam, lParam};
    LRESULT result = AfxCallGuarded([&] { return pWnd->WindowProc(message, wParam, lParam); }, LRESULT(0));
    g_current = saved;

    if (message == WM_NCDESTROY) {
        pWnd->Detach();
        pWnd->PostNcDestroy();
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, wParam);
    if (entry == nullptr && message == WM_COMMAND && HIWORD(wParam) == 0) {
        // Commands that no window takes go to the application's map.
        CWinApp* pApp = AfxGetApp();
        if (pApp != nullptr) {
            const AFX_MSGMAP_ENTRY* appEntry = pApp->FindMessageEntry(message, wParam);
            if (appEntry != nullptr) {
                *pResult = appEntry->pfnHandler(pApp, wParam, lParam);
                return TRUE;
            }
        }
    }
    if (entry == nullptr) return FALSE;
    *pResult = entry->pfnHandler(this, wParam, lParam);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() { return DefWindowProc(g_current.message, g_current.wParam, g_current.lParam); }

void CWnd::OnDestroy() { Default(); }

void CWnd::PostNcDestroy() {
    // The main window is gone: nothing may own boxes any more, and a message
    // loop still running should end.
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        pApp->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

HWND CWnd::GetSafeOwner(CWnd* pParent) {
    if (pParent != nullptr && pParent->m_hWnd != nullptr) return pParent->m_hWnd;
    CWnd* pMain = AfxGetMainWnd();
    if (pMain == nullptr || pMain->m_hWnd == nullptr) return nullptr;
    HWND hTop = pMain->m_hWnd;
    while (GetParent(hTop) != nullptr && (GetWindowLongA(hTop, GWL_STYLE) & WS_CHILD)) hTop = GetParent(hTop);
    return GetLastActivePopup(hTop);
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
    m_menuSystem.m_hMenu = ::GetSystemMenu(m_hWnd, bRevert);
    return m_menuSystem.m_hMenu != nullptr ? &m_menuSystem : nullptr;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND hCtl = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (pDX->m_bSaveAndValidate) {
        int n = GetWindowTextLengthA(hCtl);
        std::string text(static_cast<size_t>(n) + 1, '\0');
        n = GetWindowTextA(hCtl, &text[0], n + 1);
        value = CString(text.c_str(), n);
    } else {
        SetWindowTextA(hCtl, value);
    }
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* lpszNewItem) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) { m_hDC = BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() { EndPaint(m_hWnd, &m_ps); }
