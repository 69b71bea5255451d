// Modal dialogs run in the system's own dialog loop (DialogBoxParam): it
// disables the owner, dispatches every message of the thread (so the main
// dialog's timer keeps ticking under nested dialogs and boxes), shows a
// template without WS_VISIBLE once the queue is first empty, and destroys
// the window after EndDialog. The object is attached at WM_INITDIALOG; the
// messages before it (the font, creation) need nothing from us.
#include "AfxDispatch.h"
#include "CDialog.h"
#include "CWinApp.h"

namespace {

RECT WorkAreaOf(HWND hWnd) {
    MONITORINFO mi;
    mi.cbSize = sizeof(mi);
    HMONITOR hMonitor = MonitorFromWindow(hWnd, MONITOR_DEFAULTTOPRIMARY);
    if (hMonitor != nullptr && GetMonitorInfoA(hMonitor, &mi)) return mi.rcWork;
    RECT rc;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

// Centres hWnd over its owner when the owner is on screen, otherwise in the
// work area, and keeps it inside the work area.
void CenterInWorkArea(HWND hWnd) {
    RECT rcDlg;
    GetWindowRect(hWnd, &rcDlg);
    const RECT rcArea = WorkAreaOf(hWnd);
    RECT rcCenter = rcArea;
    HWND hOwner = GetWindow(hWnd, GW_OWNER);
    if (hOwner != nullptr && IsWindowVisible(hOwner) && !IsIconic(hOwner)) GetWindowRect(hOwner, &rcCenter);

    const int cx = rcDlg.right - rcDlg.left;
    const int cy = rcDlg.bottom - rcDlg.top;
    int x = (rcCenter.left + rcCenter.right) / 2 - cx / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - cy / 2;
    if (x + cx > rcArea.right) x = rcArea.right - cx;
    if (x < rcArea.left) x = rcArea.left;
    if (y + cy > rcArea.bottom) y = rcArea.bottom - cy;
    if (y < rcArea.top) y = rcArea.top;
    SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    CDialog* pDlg = reinterpret_cast<CDialog*>(lParam);
    return AfxCallGuarded([&] { return pDlg->HandleInitDialog(hWnd); }, BOOL(TRUE));
}

BOOL CDialog::HandleInitDialog(HWND hWnd) {
    Attach(hWnd);
    const DWORD dwStyle = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE));
    RECT rcBefore;
    GetWindowRect(hWnd, &rcBefore);

    BOOL bResult = OnInitDialog();

    // A dialog that the template places without an alignment style, and that
    // OnInitDialog neither moved nor showed, opens centred.
    RECT rcAfter;
    GetWindowRect(hWnd, &rcAfter);
    if (!(dwStyle & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN | WS_CHILD)) && !IsWindowVisible(hWnd) &&
        EqualRect(&rcBefore, &rcAfter))
        CenterInWorkArea(hWnd);
    return bResult;
}

int CDialog::DoModal() {
    HWND hOwner = GetSafeOwner(m_pParentWnd);
    INT_PTR nResult = DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), hOwner, &AfxDlgProc,
                                      reinterpret_cast<LPARAM>(this));
    if (m_hWnd != nullptr) Detach();
    return static_cast<int>(nResult);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
