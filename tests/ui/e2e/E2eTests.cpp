// The program as a person uses it, on the wine desktop: each case starts
// Quillmere.exe afresh, works it through keys and clicks, and looks at its
// windows and at the directories. Every wait has a deadline, and a case that
// fails leaves nothing running for the next one.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Desktop.h"
#include "DirectoryRules.h"
#include "TempTree.h"
#include "resource.h"

using namespace desktop;

namespace {

const char kDialogClass[] = "#32770";
const char kMainCaption[] = "Quillmere";
const char kAboutCaption[] = "ﾊﾞｰｼﾞｮﾝ情報 Quillmere";
const char kBrowserTitle[] = "Chose Directory...";
const char kDiskFullTail[] = " へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string DesktopDirectory() {
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path);
    return path;
}

// Keys that pick a folder in the browser's tree, after Tab has moved there:
// first letters of a name select it, arrows move and open.
struct Pick {
    std::vector<WORD> keys;
};
const Pick kWatch{{'W'}};
const Pick kCollect{{'C'}};
const Pick kWatchInner{{'W', VK_RIGHT, VK_DOWN}};
// The small file system is drive Q:, the second drive under "My Computer",
// the last item of the tree; the folder in it is its only one.
const Pick kSmallDisk{{VK_END, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN}};

class Quillmere : public ::testing::Test {
protected:
    void SetUp() override {
        m_desk = DesktopDirectory();
        ASSERT_FALSE(m_desk.empty());
        m_watch = m_desk + "\\watch";
        m_collect = m_desk + "\\collect";
        for (const std::string& dir : {m_watch, m_collect}) {
            fixture::RemoveTree(dir);
            fixture::MakeDir(dir);
        }
        fixture::MakeDir(m_watch + "\\inner");

        ASSERT_TRUE(m_program.Start(Env("QM_E2E_EXE"))) << "cannot start " << Env("QM_E2E_EXE");
        m_main = WaitForTop(m_program.Id(), kDialogClass, kMainCaption);
        ASSERT_NE(m_main, nullptr) << "the main dialog did not open";
        m_shownAt = std::time(nullptr);
        BringToFront(m_main);
    }

    void TearDown() override {
        m_program.Kill();
        fixture::RemoveTree(m_watch);
        fixture::RemoveTree(m_collect);
    }

    // The visible dialogs of the program other than the main one.
    std::vector<HWND> OtherDialogs() const {
        std::vector<HWND> out;
        for (HWND h : TopWindows(m_program.Id()))
            if (h != m_main && ClassOf(h) == kDialogClass) out.push_back(h);
        return out;
    }

    HWND WaitForBrowser() const {
        HWND browser = nullptr;
        WaitFor([&] {
            for (HWND h : OtherDialogs())
                if (FindChildByText(h, kBrowserTitle)) return (browser = h) != nullptr;
            return false;
        });
        return browser;
    }

    // A message box of the program's (caption = application name) showing text.
    HWND WaitForBox(const std::string& text, milliseconds deadline = kDeadline) const {
        HWND box = nullptr;
        WaitFor(
            [&] {
                for (HWND h : OtherDialogs())
                    if (TextOf(h) == kMainCaption && FindChildByText(h, text)) return (box = h) != nullptr;
                return false;
            },
            deadline);
        return box;
    }

    std::string Boxes() const {
        std::string out;
        for (HWND h : OtherDialogs()) out += Describe(h) + "\n";
        return out;
    }

    // Clicks a browse button and chooses a folder as a person would: Tab
    // twice to the tree, first letters to select, Return for OK.
    void Choose(int button, const Pick& pick) {
        BringToFront(m_main);
        Click(GetDlgItem(m_main, button));
        HWND browser = WaitForBrowser();
        ASSERT_NE(browser, nullptr) << "no folder browser\n" << Boxes();
        BringToFront(browser);
        Key(VK_TAB);
        Key(VK_TAB);
        ASSERT_TRUE(WaitFor([&] { return ClassOf(FocusOf(browser)) == "SysTreeView32"; }, milliseconds(5000)))
            << "the folder tree has no focus: " << ClassOf(FocusOf(browser));
        for (WORD vk : pick.keys) Key(vk);
        Key(VK_RETURN);
        ASSERT_TRUE(WaitGone(browser)) << "the folder browser stayed open";
    }

    void Dismiss(HWND box) {
        BringToFront(box);
        Key(VK_RETURN);
        ASSERT_TRUE(WaitGone(box)) << "the box stayed open";
    }

    // Files count only when written in a later second than the dialog's start.
    void WaitPastStartSecond() {
        ASSERT_TRUE(WaitFor([&] { return std::time(nullptr) > m_shownAt + 1; }));
    }

    bool WaitForCopy(const std::string& path, const std::string& content) {
        return WaitFor([&] {
            if (!fixture::Exists(path)) return false;
            try {
                return fixture::ReadFile(path) == content;
            } catch (const std::exception&) {
                return false;  // still being written
            }
        });
    }

    desktop::Program m_program;
    HWND m_main = nullptr;
    std::time_t m_shownAt = 0;
    std::string m_desk, m_watch, m_collect;
};

TEST_F(Quillmere, OpensWithEmptyFieldsAndFocusOnExit) {
    EXPECT_EQ(ItemText(m_main, IDC_TARGET_DIRECTORY), "");
    EXPECT_EQ(ItemText(m_main, IDC_RESULT_DIRECTORY), "");
    EXPECT_EQ(ItemText(m_main, IDOK), "&Exit");
    EXPECT_TRUE(WaitFor([&] { return FocusOf(m_main) == GetDlgItem(m_main, IDOK); }))
        << "focus on " << ClassOf(FocusOf(m_main)) << " \"" << TextOf(FocusOf(m_main)) << "\"";
    EXPECT_TRUE(GetWindowLongA(m_main, GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

// The system menu's last entry is the About entry: Up from the top of the
// menu wraps to it. (Its access key A is not used here: wine's system menu
// has an "About Wine" entry with the same key above it.)
TEST_F(Quillmere, AboutBoxFromSystemMenuClosesByOkAndByEsc) {
    struct Way {
        const char* name;
        bool closeByClick;
    } ways[] = {{"OK clicked", true}, {"Esc", false}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        BringToFront(m_main);
        KeyChord(VK_MENU, VK_SPACE);
        Key(VK_UP);
        Key(VK_RETURN);
        HWND about = WaitForTop(m_program.Id(), kDialogClass, kAboutCaption);
        ASSERT_NE(about, nullptr) << "no About box\n" << Boxes();
        EXPECT_EQ(GetWindow(about, GW_OWNER), m_main);
        EXPECT_FALSE(IsWindowEnabled(m_main)) << "the main dialog takes input under the About box";
        EXPECT_NE(FindChildByText(about, "Quillmere Version 1.0"), nullptr) << Describe(about);
        if (way.closeByClick) {
            Click(GetDlgItem(about, IDOK));
        } else {
            BringToFront(about);
            Key(VK_ESCAPE);
        }
        ASSERT_TRUE(WaitGone(about));
        EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(m_main) != FALSE; }));
        EXPECT_TRUE(m_program.Running());
    }
}

TEST_F(Quillmere, CancelledBrowseChangesNothing) {
    for (int button : {IDC_BROWSE_TARGET, IDC_BROWSE_RESULT}) {
        SCOPED_TRACE(button);
        BringToFront(m_main);
        Click(GetDlgItem(m_main, button));
        HWND browser = WaitForBrowser();
        ASSERT_NE(browser, nullptr) << "no folder browser\n" << Boxes();
        EXPECT_EQ(GetWindow(browser, GW_OWNER), m_main);
        BringToFront(browser);
        Key(VK_ESCAPE);
        ASSERT_TRUE(WaitGone(browser));
        EXPECT_EQ(ItemText(m_main, IDC_TARGET_DIRECTORY), "");
        EXPECT_EQ(ItemText(m_main, IDC_RESULT_DIRECTORY), "");
        EXPECT_EQ(OtherDialogs().size(), 0u) << Boxes();
    }
}

TEST_F(Quillmere, ChosenDirectoriesAreShownAndNewFilesCollected) {
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_TARGET, kWatch));
    EXPECT_EQ(ItemText(m_main, IDC_TARGET_DIRECTORY), m_watch);
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_RESULT, kCollect));
    EXPECT_EQ(ItemText(m_main, IDC_RESULT_DIRECTORY), m_collect);
    EXPECT_EQ(ItemText(m_main, IDC_TARGET_DIRECTORY), m_watch);

    ASSERT_NO_FATAL_FAILURE(WaitPastStartSecond());
    fixture::WriteFile(m_watch + "\\note.txt", "collected by Quillmere\r\n");
    EXPECT_TRUE(WaitForCopy(m_collect + "\\note.txt", "collected by Quillmere\r\n"));
    EXPECT_FALSE(fixture::Exists(m_collect + "\\inner"));
}

TEST_F(Quillmere, ResultInsideTargetAndTargetAroundResultAreRefused) {
    // A result inside the watched tree, chosen after the target.
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_TARGET, kWatch));
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_RESULT, kWatchInner));
    HWND box = WaitForBox(RESULT_REFUSAL_MESSAGE);
    ASSERT_NE(box, nullptr) << "no result refusal\n" << Boxes();
    EXPECT_EQ(GetWindow(box, GW_OWNER), m_main);
    ASSERT_NO_FATAL_FAILURE(Dismiss(box));
    EXPECT_EQ(ItemText(m_main, IDC_TARGET_DIRECTORY), m_watch);
    EXPECT_EQ(ItemText(m_main, IDC_RESULT_DIRECTORY), "");

    // Now the result is accepted where the target's tree is not, and a
    // target whose tree would hold it is refused in turn.
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_RESULT, kCollect));
    EXPECT_EQ(ItemText(m_main, IDC_RESULT_DIRECTORY), m_collect);
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_TARGET, kCollect));
    box = WaitForBox(TARGET_REFUSAL_MESSAGE);
    ASSERT_NE(box, nullptr) << "no target refusal\n" << Boxes();
    ASSERT_NO_FATAL_FAILURE(Dismiss(box));
    EXPECT_EQ(ItemText(m_main, IDC_TARGET_DIRECTORY), m_watch);
    EXPECT_EQ(ItemText(m_main, IDC_RESULT_DIRECTORY), m_collect);
}

// The result directory is on a small file system that the test fills up.
// Under wine it must be a drive of its own: a volume mounted on a folder does
// not answer the volume query of the result-directory test.
TEST_F(Quillmere, FullDiskIsReportedOnceAndCollectingResumesAfterIt) {
    const std::string full = Env("QM_E2E_FULL");
    if (full.empty()) GTEST_SKIP() << "no small file system mounted for this case";
    fixture::MakeDir(full);
    for (const std::string& name : fixture::ListNames(full)) fixture::RemoveFile(full + "\\" + name);

    // Fill it; more than a megabyte means this is not the small one.
    const std::string filler = full + "\\filler.bin";
    HANDLE h = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string chunk(1024, 'f');
    DWORD written = 1;
    int total = 0;
    while (total < 1024 && WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
           written == chunk.size())
        ++total;
    CloseHandle(h);
    ASSERT_LT(total, 1024) << full << " is not a small file system";

    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_TARGET, kWatch));
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_RESULT, kSmallDisk));
    ASSERT_EQ(ItemText(m_main, IDC_RESULT_DIRECTORY), full);

    ASSERT_NO_FATAL_FAILURE(WaitPastStartSecond());
    const std::string content(20000, 'x');
    fixture::WriteFile(m_watch + "\\big.txt", content);
    const std::string report = full + "\\big.txt" + kDiskFullTail;
    HWND box = WaitForBox(report);
    ASSERT_NE(box, nullptr) << "no disk-full report\n" << Boxes();
    EXPECT_EQ(GetWindow(box, GW_OWNER), m_main);

    // While the report waits, ticks go by without a pass: nothing opens on
    // top of it. Watching has to take time; four ticks' worth.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(OtherDialogs().size(), 1u) << "a second box opened over the report\n" << Boxes();
        Sleep(200);  // the pace of looking, not a wait for an outcome
    }
    EXPECT_FALSE(fixture::Exists(full + "\\big.txt")) << "a truncated copy was left behind";

    fixture::RemoveFile(filler);
    ASSERT_NO_FATAL_FAILURE(Dismiss(box));
    EXPECT_TRUE(WaitForCopy(full + "\\big.txt", content)) << Boxes();
    fixture::WriteFile(m_watch + "\\after.txt", "after the report");
    EXPECT_TRUE(WaitForCopy(full + "\\after.txt", "after the report")) << Boxes();
    EXPECT_EQ(OtherDialogs().size(), 0u) << Boxes();
    for (const std::string& name : fixture::ListNames(full)) fixture::RemoveFile(full + "\\" + name);
}

// Not a test: stages the windows for scripts/screenshots, which takes a
// picture of the screen region named in each QM_SHOT line and answers with
// a file named after the shot.
void Shot(const char* name, std::vector<HWND> windows) {
    RECT all{};
    for (HWND h : windows) {
        RECT rc;
        GetWindowRect(h, &rc);
        UnionRect(&all, &all, &rc);
    }
    std::printf("QM_SHOT %s %ld %ld %ld %ld\n", name, all.left, all.top, all.right - all.left, all.bottom - all.top);
    std::fflush(stdout);
    const std::string done = Env("QM_SHOT_DIR") + "\\" + name + ".done";
    EXPECT_TRUE(WaitFor([&] { return fixture::Exists(done); }, milliseconds(20000))) << "no picture of " << name;
}

TEST_F(Quillmere, DISABLED_Screenshots) {
    WaitFor([&] { return IsWindowEnabled(m_main) && FocusOf(m_main) == GetDlgItem(m_main, IDOK); });
    Shot("main-dialog-empty", {m_main});

    BringToFront(m_main);
    Click(GetDlgItem(m_main, IDC_BROWSE_TARGET));
    HWND browser = WaitForBrowser();
    ASSERT_NE(browser, nullptr);
    BringToFront(browser);
    Key(VK_TAB);
    Key(VK_TAB);
    Key('W');
    Shot("folder-browser", {browser});
    Key(VK_RETURN);
    ASSERT_TRUE(WaitGone(browser));
    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_RESULT, kCollect));
    Shot("main-dialog", {m_main});

    ASSERT_NO_FATAL_FAILURE(Choose(IDC_BROWSE_RESULT, kWatchInner));
    HWND box = WaitForBox(RESULT_REFUSAL_MESSAGE);
    ASSERT_NE(box, nullptr);
    Shot("result-refusal", {m_main, box});
    ASSERT_NO_FATAL_FAILURE(Dismiss(box));

    BringToFront(m_main);
    KeyChord(VK_MENU, VK_SPACE);
    Key(VK_UP);
    HWND menu = nullptr;
    WaitFor([&] { return (menu = FindWindowA("#32768", nullptr)) != nullptr && IsWindowVisible(menu); });
    Shot("system-menu", {m_main, menu});
    Key(VK_RETURN);
    HWND about = WaitForTop(m_program.Id(), kDialogClass, kAboutCaption);
    ASSERT_NE(about, nullptr);
    Shot("about-box", {about});
    Key(VK_ESCAPE);
}

// Every way a person closes the dialog ends the program.
struct CloseWay {
    const char* name;
    void (*act)(HWND main);
};

void PrintTo(const CloseWay& way, std::ostream* os) { *os << way.name; }

void ClickExit(HWND main) { Click(GetDlgItem(main, IDOK)); }
void PressEsc(HWND) { Key(VK_ESCAPE); }
void PressEnter(HWND) { Key(VK_RETURN); }
void SystemMenuClose(HWND) {
    KeyChord(VK_MENU, VK_SPACE);
    Key('C');
}
void ClickCloseBox(HWND main) {
    POINT pt;
    ASSERT_TRUE(CloseBoxPoint(main, &pt)) << "no close box in the caption";
    ClickAt(pt);
}

class Closing : public Quillmere, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(Closing, EndsTheProgram) {
    BringToFront(m_main);
    GetParam().act(m_main);
    EXPECT_TRUE(m_program.WaitForExit()) << "still running after " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing,
                         ::testing::Values(CloseWay{"Exit", &ClickExit}, CloseWay{"Esc", &PressEsc},
                                           CloseWay{"Enter", &PressEnter}, CloseWay{"CloseBox", &ClickCloseBox},
                                           CloseWay{"SystemMenuClose", &SystemMenuClose}),
                         [](const ::testing::TestParamInfo<CloseWay>& info) { return info.param.name; });

}  // namespace
