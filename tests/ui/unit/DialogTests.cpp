// The real dialogs in this process, looked at from inside their modal loop:
// a thread timer (which the dialog's loop dispatches like any message) runs
// a probe there, and the probe ends the dialog once it has seen enough or
// its deadline has passed.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <new>
#include <string>

#include "AfxWin.h"
#include "WatchDialog.h"
#include "resource.h"

namespace {

class CTestApp : public CWinApp {
public:
    CTestApp() { InitApplicationName(GetModuleHandleA(nullptr)); }
};
// The application object shared by the tests; each test makes its own dialog the main window here
// before running it.
CTestApp g_app;

constexpr UINT kProbePeriod = 20;    // ms
constexpr int kProbeDeadline = 500;  // probes, ten seconds

// Empty whenever no probe is wanted.
std::function<bool()> g_probe;  // true: done
int g_probes = 0;

void CALLBACK RunProbe(HWND, UINT, UINT_PTR, DWORD) {
    // The timer goes on firing after the probe has finished, so later ticks find nothing to call
    // and do nothing.
    if (!g_probe) return;
    if (++g_probes > kProbeDeadline || g_probe()) g_probe = nullptr;
}

// Runs dlg modally with probe looking on; returns DoModal's result. When the
// deadline passes first, the dialog is ended and the test fails.
int RunWithProbe(CDialog& dlg, std::function<bool()> probe) {
    g_probes = 0;
    g_probe = std::move(probe);
    // A timer without a window belongs to the thread, so whichever modal loop is running
    // dispatches it. That includes the loop of a message box opened by one of the dialog's
    // handlers, which is how a probe can see such a box.
    UINT_PTR timer = SetTimer(nullptr, 0, kProbePeriod, &RunProbe);
    int result = dlg.DoModal();
    KillTimer(nullptr, timer);
    // A main window posts WM_QUIT when it goes; in a test the thread runs on.
    MSG msg;
    // Only WM_QUIT is taken out. Left in the queue, it would end the modal loop of the next dialog
    // a test opens.
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_LE(g_probes, kProbeDeadline) << "the probe did not finish in time";
    // The probes capture local variables of the test by reference, so none may be kept once this
    // function returns.
    g_probe = nullptr;
    return result;
}

bool HaveDisplay() {
    // Tries a real window of one pixel that is not shown; when even that cannot be made, the tests
    // that need windows are skipped.
    HWND h = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (h == nullptr) return false;
    DestroyWindow(h);
    return true;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in, and
// that has to be the test itself.
#define REQUIRE_DISPLAY() \
    if (!HaveDisplay()) GTEST_SKIP() << "no display to open windows on"

struct BoxFinder {
    HWND exclude;
    HWND found;
};

BOOL CALLBACK FindBox(HWND hWnd, LPARAM lParam) {
    auto* f = reinterpret_cast<BoxFinder*>(lParam);
    char cls[32] = "";
    GetClassNameA(hWnd, cls, sizeof(cls));
    // "#32770" is the system's class for dialogs, and message boxes have it too. The dialog under
    // test is of the same class, which is why it has to be excluded by handle. Returning FALSE
    // ends the enumeration at the first match.
    if (hWnd != f->exclude && IsWindowVisible(hWnd) && std::string(cls) == "#32770") {
        f->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of this thread other than exclude, or null.
HWND OtherDialog(HWND exclude) {
    BoxFinder f{exclude, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

std::string WindowText(HWND h) {
    char text[512] = "";
    GetWindowTextA(h, text, sizeof(text));
    return text;
}

// Every static text of a box, joined.
std::string BoxTexts(HWND box) {
    std::string out;
    // Walks the direct children from sibling to sibling. Button captions end up in the result as
    // well, so the tests search it for a text rather than compare it whole.
    for (HWND h = GetWindow(box, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) out += WindowText(h) + "|";
    return out;
}

// A dialog whose window cannot be made: DoModal returns -1 at once, and
// once the object has gone the application no longer points at it.
TEST(MainWindow, IsLetGoWhenItsObjectGoesWithoutEverHavingAWindow) {
    {
        // The inner scope makes the destructor run before the last check, which is about what the
        // destructor does to the application's pointer.
        CDialog missing(9999);  // no template of that number
        g_app.m_pMainWnd = &missing;
        EXPECT_EQ(missing.DoModal(), -1);
    }
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

TEST(WatchDialog, OpensCentredWithAboutEntryIconsEmptyFieldsAndFocusOnExit) {
    REQUIRE_DISPLAY();
    CWatchDialog dlg;
    g_app.m_pMainWnd = &dlg;
    // Taken before the dialog runs; the start time the dialog records must lie between this and
    // the time after it has closed.
    const std::time_t before = std::time(nullptr);

    // What the probe finds is copied here, because the window and its controls are gone once
    // DoModal returns. The checks come afterwards.
    struct {
        bool seen = false;
        int items = 0;
        UINT lastId = 0;
        UINT beforeLastState = 0;
        std::string lastText;
        HICON big = nullptr, small = nullptr;
        std::string target, result;
        bool focusOnExit = false;
        POINT centre{}, areaCentre{};
    } seen;
    int result = RunWithProbe(dlg, [&] {
        HWND h = dlg.m_hWnd;
        // The first ticks can come before the window is shown. Returning false asks for another
        // try at the next tick.
        if (h == nullptr || !IsWindowVisible(h)) return false;
        HMENU menu = GetSystemMenu(h, FALSE);
        seen.items = GetMenuItemCount(menu);
        // Menu positions count from 0, so the last entry is at items - 1 and the separator
        // expected before it at items - 2.
        seen.lastId = GetMenuItemID(menu, seen.items - 1);
        seen.beforeLastState = GetMenuState(menu, seen.items - 2, MF_BYPOSITION);
        char text[128] = "";
        GetMenuStringA(menu, seen.items - 1, text, sizeof(text), MF_BYPOSITION);
        seen.lastText = text;
        seen.big = reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_BIG, 0));
        seen.small = reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_SMALL, 0));
        seen.target = WindowText(GetDlgItem(h, IDC_TARGET_DIRECTORY));
        seen.result = WindowText(GetDlgItem(h, IDC_RESULT_DIRECTORY));
        seen.focusOnExit = GetFocus() == GetDlgItem(h, IDOK);
        RECT rc, area;
        GetWindowRect(h, &rc);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        seen.centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        seen.areaCentre = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        seen.seen = true;
        // Posted rather than sent, so the probe returns before the dialog handles the message and
        // closes.
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
        return true;
    });

    EXPECT_EQ(result, IDCANCEL);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.lastId, static_cast<UINT>(IDM_ABOUT));
    EXPECT_TRUE(seen.beforeLastState & MF_SEPARATOR) << "no separator before the About entry";
    // ﾊﾞｰｼﾞｮﾝ are single bytes in code page 932.
    EXPECT_EQ(seen.lastText, "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1(Quillmere) (&A)...");
    EXPECT_NE(seen.big, nullptr);
    EXPECT_EQ(seen.big, dlg.m_hIcon);
    EXPECT_EQ(seen.small, dlg.m_hIcon);
    EXPECT_EQ(seen.target, "");
    EXPECT_EQ(seen.result, "");
    EXPECT_TRUE(seen.focusOnExit);
    // Halving whole pixel sums drops a remainder, so the two centres may differ by one.
    EXPECT_LE(std::abs(seen.centre.x - seen.areaCentre.x), 1);
    EXPECT_LE(std::abs(seen.centre.y - seen.areaCentre.y), 1);
    EXPECT_GE(dlg.m_timeStart.GetTime(), before);
    EXPECT_LE(dlg.m_timeStart.GetTime(), std::time(nullptr));
    EXPECT_EQ(dlg.m_hChange, nullptr);
    EXPECT_EQ(g_app.m_pMainWnd, nullptr) << "the destroyed main window is still the main window";
}

// A dialog whose timer handler raises on its first tick.
class CRaisingDialog : public CDialog {
public:
    // Borrows the About template, since any dialog that can be opened will do. What to raise is
    // passed in, so one class serves all the cases.
    explicit CRaisingDialog(std::function<void()> raise) : CDialog(IDD_ABOUT_DIALOG), m_raise(std::move(raise)) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetTimer(7, 10, nullptr);
        return TRUE;
    }
    afx_msg void OnTimer(UINT) {
        // The count goes up before the call that throws. Only the first tick raises, and the later
        // ones just count, which shows whether the dialog still handles its timer.
        if (++m_ticks == 1) m_raise();
    }

    int m_ticks = 0;
    std::function<void()> m_raise;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRaisingDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(HandlerException, IsReportedWhileTicksWaitAndTheDialogGoesOn) {
    REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string text;
        bool topmost;
    } cases[] = {
        {"disk full", [] { AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, "C:\\out\\a.txt"); },
         "C:\\out\\a.txt へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。", false},
        {"read error", [] { AfxThrowFileException(CFileException::hardIO, ERROR_READ_FAULT); },
         "無題のﾌｧｲﾙ へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。", false},
        {"memory", [] { AfxThrowMemoryException(); }, "ﾒﾓﾘが不足しています。", true},
        {"allocation", [] { throw std::bad_alloc(); }, "ﾒﾓﾘが不足しています。", true},
    };
    // Each case gets a new dialog, so its tick count starts at 0 and its first tick raises again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRaisingDialog dlg(c.raise);
        g_app.m_pMainWnd = &dlg;
        struct {
            HWND box = nullptr;
            std::string caption, texts;
            bool topmost = false;
            HWND owner = nullptr, dialog = nullptr;
            int ticksAtBox = 0, ticksAtDismiss = 0, probesWithBox = 0;
            bool dismissed = false;
        } seen;
        // The probe works in two stages. First it waits for the report, records it once and leaves
        // it open for ten probes before dismissing it. Then it waits until the report has gone and
        // the dialog has handled three more ticks, and closes the dialog.
        int result = RunWithProbe(dlg, [&] {
            if (!seen.dismissed) {
                HWND box = OtherDialog(dlg.m_hWnd);
                if (box == nullptr) return false;
                if (seen.box == nullptr) {
                    seen.box = box;
                    seen.caption = WindowText(box);
                    seen.texts = BoxTexts(box);
                    seen.topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                    seen.owner = GetWindow(box, GW_OWNER);
                    seen.dialog = dlg.m_hWnd;
                    seen.ticksAtBox = dlg.m_ticks;
                }
                // Let the dialog's timer come due many times over.
                if (++seen.probesWithBox < 10) return false;
                // Ten probes of 20 ms are about 200 ms, in which a 10 ms timer comes due some
                // twenty times. The count noted here shows whether any of those ticks reached the
                // handler.
                seen.ticksAtDismiss = dlg.m_ticks;
                seen.dismissed = true;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return false;
            }
            // With one tick at dismissal this waits for a count of 4, the number the last check of
            // the case asks for.
            if (OtherDialog(dlg.m_hWnd) != nullptr || dlg.m_ticks < seen.ticksAtDismiss + 3) return false;
            PostMessageA(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_NE(seen.box, nullptr) << "no report";
        EXPECT_EQ(seen.caption, "ui_tests");
        EXPECT_NE(seen.texts.find(c.text), std::string::npos) << seen.texts;
        // Out-of-memory reports must stay above all other windows; file errors must not.
        EXPECT_EQ(seen.topmost, c.topmost);
        EXPECT_EQ(seen.owner, seen.dialog);
        // The one tick is the raising one, counted before it threw.
        EXPECT_EQ(seen.ticksAtBox, 1);
        EXPECT_EQ(seen.ticksAtDismiss, 1) << "ticks were handled while the report waited";
        EXPECT_GE(dlg.m_ticks, 4) << "the timer stopped after the report";
    }
}

}  // namespace
