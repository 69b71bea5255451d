// The few Windows API types, constants and calls that the program uses, for
// POSIX. The change-notification calls are implemented over inotify in
// ChangeNotification_posix.cpp; everything else here is plain data.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef unsigned char BYTE;
typedef void* HANDLE;
typedef const char* LPCTSTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// Separator between a directory and the names inside it.
#define AFX_PATH_SEPARATOR "/"

// Watches a directory tree; see ChangeNotification_posix.cpp for what the
// inotify stand-in signals and how it errs on the side of a signal.
HANDLE FindFirstChangeNotificationA(LPCTSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter);
// Clears the signal; changes that arrive after the last poll keep it set.
BOOL FindNextChangeNotification(HANDLE hChangeHandle);
// Releases the watch; TRUE when the handle was a live notification.
BOOL FindCloseChangeNotification(HANDLE hChangeHandle);
// WAIT_OBJECT_0 when the notification is signalled, WAIT_TIMEOUT when it is
// not, WAIT_FAILED for a handle that is no notification. It answers from the
// events already queued and returns at once: it never waits out its limit.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
