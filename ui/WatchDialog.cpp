/*
 * The main dialog turns window messages into calls on the watch engine it inherits from. A browse
 * button runs the folder picker and passes the path to one of the engine's propose methods, after
 * which the edits are refreshed from the shared strings. The engine reaches the window's timer
 * through two overrides, and destroying the window stops a running watch.
 */
#include "WatchDialog.h"

#include "AboutDialog.h"
#include "AdditionDirectoryDialog.h"
#include "DirectoryRules.h"
#include "resource.h"

int CenteredIconOffset(int clientExtent, int iconExtent) { return (clientExtent - iconExtent + 1) / 2; }

// The mask also drops bits 16 and up: 0x001F and 0x10010 both become 0x0010, which matches.
bool IsAboutCommand(UINT nID) { return (nID & 0xFFF0) == IDM_ABOUT; }

BEGIN_MESSAGE_MAP(CWatchDialog, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BROWSE_RESULT, OnBrowseResult)
    ON_BN_CLICKED(IDC_BROWSE_TARGET, OnBrowseTarget)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWatchDialog::CWatchDialog(CWnd* pParent) : CDialog(IDD_WATCH_DIALOG, pParent) {
    m_strResultDirectory = "";
    m_strTargetDirectory = "";
    m_hIcon = AfxGetApp()->LoadIcon(IDI_MAIN_ICON);
    m_strTargetPath.Empty();
    m_strResultPath.Empty();
    // Null means that no watch is running; OnDestroy tests this.
    m_hChange = nullptr;
    m_nTimer = 0;
}

void CWatchDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RESULT_DIRECTORY, m_strResultDirectory);
    DDX_Text(pDX, IDC_TARGET_DIRECTORY, m_strTargetDirectory);
}

BOOL CWatchDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != nullptr) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUT_MENU);
        // Without a caption neither item is added, so no stray separator is left in the menu.
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUT, strAboutMenu);
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_strResultDirectory = "";
    m_strTargetDirectory = "";
    m_strTargetPath.Empty();
    m_strResultPath.Empty();

    // Only files written after this moment are ever collected.
    m_timeStart = CTime::GetCurrentTime();
    return TRUE;
}

// With no callback, the ticks arrive as WM_TIMER messages at this window. A result of zero means
// that no timer was set.
UINT CWatchDialog::SetWatchTimer(UINT nIDEvent, UINT nElapse) {
    return static_cast<UINT>(SetTimer(nIDEvent, nElapse, nullptr));
}

void CWatchDialog::KillWatchTimer(UINT nIDEvent) { KillTimer(nIDEvent); }

void CWatchDialog::OnSysCommand(UINT nID, LPARAM) {
    if (IsAboutCommand(nID)) {
        CAboutDialog dlgAbout;
        dlgAbout.DoModal();
    } else {
        // Close, move, minimise and the rest work only because they are passed on here.
        Default();
    }
}

// Only the minimised window is ours to paint; otherwise the dialog paints
// itself and its controls.
void CWatchDialog::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        // The background has to be erased before the icon is drawn over it.
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        int x = CenteredIconOffset(rect.right - rect.left, cxIcon);
        int y = CenteredIconOffset(rect.bottom - rect.top, cyIcon);
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        Default();
    }
}

HCURSOR CWatchDialog::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CWatchDialog::OnBrowseResult() { BrowseFor(&CWatchEngine::ProposeResultDirectory, RESULT_REFUSAL_MESSAGE); }

void CWatchDialog::OnBrowseTarget() { BrowseFor(&CWatchEngine::ProposeTargetDirectory, TARGET_REFUSAL_MESSAGE); }

// A refusal changes nothing, so only an acceptance or a cancelled browse
// refreshes the edits.
void CWatchDialog::BrowseFor(bool (CWatchEngine::*propose)(const CString&), const char* refusal) {
    CAdditionDirectoryDialog dlg;
    // The rule is asked only after IDOK, since a cancelled picker leaves its path empty.
    // Cancelling therefore skips the message and falls through to the refresh.
    if (dlg.DoModal() == IDOK && !(this->*propose)(dlg.m_strPath)) {
        AfxMessageBox(refusal, 0, 0);
        return;
    }
    // FALSE copies from the members to the controls; TRUE would overwrite the members with the old
    // text.
    UpdateData(FALSE);
}

void CWatchDialog::OnDestroy() {
    CDialog::OnDestroy();
    // The window handle still exists during WM_DESTROY, so the timer can still be killed through
    // it.
    if (m_hChange != nullptr) StopWatch();
}
