// Identifiers shared by the resource script and the program.
#pragma once

#define IDD_ABOUT_DIALOG 100
#define IDS_ABOUT_MENU 101
#define IDD_WATCH_DIALOG 102
#define IDI_MAIN_ICON 128
#define IDC_TARGET_DIRECTORY 1000
#define IDC_BROWSE_TARGET 1001
#define IDC_RESULT_DIRECTORY 1002
#define IDC_BROWSE_RESULT 1003

// System-menu command of the About entry; the system keeps the low four bits
// of system commands for itself.
#define IDM_ABOUT 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
