// The main dialog: two read-only fields show the chosen directories, two
// browse buttons choose them, and the watch engine does the collecting on
// the dialog's timer.
#pragma once

#include "AfxWin.h"
#include "WatchEngine.h"

// Where an icon of iconExtent goes in a client area of clientExtent, along
// one axis: centred, rounding as the division of signed integers does
// (toward zero), so a client area smaller than the icon gives (e - i + 1) / 2.
int CenteredIconOffset(int clientExtent, int iconExtent);

// True for the system commands that open the About box: the system keeps the
// low four bits of a command for itself, so they are masked off.
bool IsAboutCommand(UINT nID);

// The dialog's state (the two paths and their display strings, the
// notification handle, the timer's identifier, the reference time) is the
// watch engine's, inherited from CWatchEngine; the dialog adds the icon and
// lends the engine its window timer.
class CWatchDialog : public CDialog, public CWatchEngine {
public:
    explicit CWatchDialog(CWnd* pParent = nullptr);
    ~CWatchDialog() override = default;

    BOOL OnInitDialog() override;

    HICON m_hIcon;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) override;
    void KillWatchTimer(UINT nIDEvent) override;

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnBrowseResult();
    afx_msg void OnBrowseTarget();
    afx_msg void OnDestroy();

    // Runs the folder picker and hands its folder to propose; shows refusal
    // when the rule refuses it.
    void BrowseFor(bool (CWatchEngine::*propose)(const CString&), const char* refusal);

    DECLARE_MESSAGE_MAP()
};
