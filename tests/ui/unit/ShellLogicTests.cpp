// The dialog shell's decisions that need no window.
#include <gtest/gtest.h>

#include "AdditionDirectoryDialog.h"
#include "WatchDialog.h"
#include "resource.h"

namespace {

// Adding one before halving makes odd slack round up: (37 - 32 + 1) / 2 is 3. The last three rows
// pin the signed division for a client area smaller than the icon: (1 - 32 + 1) / 2 is -15, while
// (2 - 32 + 1) / 2 drops a fraction and gives -14.
TEST(MinimisedIcon, IsCentredWithTruncatingDivision) {
    struct Case {
        int client, icon, expected;
    } cases[] = {
        {36, 32, 2},   // the usual case
        {32, 32, 0},   // exact fit
        {37, 32, 3},   // odd slack rounds up
        {0, 32, -15},  // smaller than the icon: (0 - 32 + 1) / 2 truncates toward zero
        {1, 32, -15},
        {2, 32, -14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredIconOffset(c.client, c.icon), c.expected) << c.client << " / " << c.icon;
}

// The rows with 0x000F and 0x0020 sit just outside the accepted range 0x0010 to 0x001F. SC_CLOSE |
// 0x0010 shows that the masked value must equal IDM_ABOUT; sharing its bit is not enough.
TEST(SystemCommand, OnlyTheAboutCommandsOpenTheAboutBox) {
    struct Case {
        UINT nID;
        bool about;
    } cases[] = {
        {IDM_ABOUT, true},   {0x0011, true},      {0x001F, true},      {0x10010, true},  // bits 16 and up are masked
        {0x0000, false},     {0x0020, false},     {0x000F, false},     {SC_CLOSE, false},
        {SC_MOVE, false},    {SC_MINIMIZE, false}, {SC_RESTORE, false}, {SC_KEYMENU, false},
        {SC_CLOSE | 0x0010, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAboutCommand(c.nID), c.about) << std::hex << c.nID;
}

// The button set picks the icon only when the caller gave none, and other flags such as
// MB_SYSTEMMODAL survive. MB_RETRYCANCEL is passed through without an icon.
TEST(MessageBoxType, AnOkBoxWithoutIconGetsTheExclamationMark) {
    struct Case {
        UINT given, shown;
    } cases[] = {
        {0, MB_OK | MB_ICONEXCLAMATION},  // the refusals
        {MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
        {MB_YESNO, MB_YESNO | MB_ICONQUESTION},
        {MB_YESNOCANCEL, MB_YESNOCANCEL | MB_ICONQUESTION},
        {MB_RETRYCANCEL, MB_RETRYCANCEL},
        {MB_ICONSTOP | MB_OK, MB_ICONSTOP | MB_OK},  // the file-error report keeps its stop sign
        {MB_SYSTEMMODAL | MB_ICONEXCLAMATION | MB_OK, MB_SYSTEMMODAL | MB_ICONEXCLAMATION | MB_OK},
        {MB_SYSTEMMODAL, MB_SYSTEMMODAL | MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) EXPECT_EQ(AfxMessageBoxType(c.given), c.shown) << std::hex << c.given;
}

// Only a dot after the last separator starts an extension, so "tools.d" stays out of it, and only
// the last dot counts. A bytewise search for the backslash would cut inside the double-byte names.
TEST(ApplicationName, IsTheExecutablesNameWithoutDirectoryAndExtension) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Program Files\\Quillmere\\Quillmere.exe", "Quillmere"},
        {"C:\\tools\\Renamed.EXE", "Renamed"},
        {"C:\\tools\\quill.mere.exe", "quill.mere"},
        {"C:\\tools.d\\Quillmere", "Quillmere"},
        {"Quillmere.exe", "Quillmere"},
        // "ソ" is 0x83 0x5C: its trail byte is no separator.
        {"C:\\ソフト\\ソ.exe", "ソ"},
        {"C:\\表示\\表示.exe", "表示"},
    };
    for (const Case& c : cases) EXPECT_EQ(AfxAppNameFromPath(c.path), CString(c.name)) << c.path;
}

TEST(FolderPicker, HasItsOwnRunTimeClassRecord) {
    CAdditionDirectoryDialog picker;
    const CRuntimeClass* rc = picker.GetRuntimeClass();
    // A fatal check, because the lines below read through rc.
    ASSERT_EQ(rc, RUNTIME_CLASS(CAdditionDirectoryDialog));
    EXPECT_STREQ(rc->m_lpszClassName, "CAdditionDirectoryDialog");
    EXPECT_EQ(rc->m_nObjectSize, static_cast<int>(sizeof(CAdditionDirectoryDialog)));
    EXPECT_EQ(rc->m_wSchema, 0xFFFFu);
    // DECLARE_DYNAMIC gives type information only, so the record has no creation function.
    EXPECT_EQ(rc->m_pfnCreateObject, nullptr);
    EXPECT_EQ(rc->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_TRUE(picker.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(picker.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(picker.m_strPath.IsEmpty());
}

}  // namespace
