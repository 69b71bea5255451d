// Linux-only extras of the change notification, for the Linux programs: what
// inotify could not give the notification, and an arm that a stop can end.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "AfxTypes.h"

enum class ChangeWatchLimit { none, instances, watches };

// The inotify limit a live notification has run into now, with the system's
// error number (EMFILE, ENFILE or ENOMEM for instances, ENOSPC or ENOMEM for
// watches; 0 for none); none while it watches the whole tree, and for a
// handle that is no notification. While a limit holds, every poll is
// signalled; a re-arm tries again.
ChangeWatchLimit GetChangeWatchLimit(HANDLE hChange, int* pnError = nullptr);

// FindFirstChangeNotificationA that gives up when *pbStop becomes true: it
// asks between directories, and then returns INVALID_HANDLE_VALUE and holds
// nothing. A null pbStop never stops it. It may run on any thread; a
// notification is used by one thread at a time.
HANDLE FindFirstChangeNotificationStoppable(LPCTSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter,
                                            const std::atomic<bool>* pbStop);

// Where inotify cannot see every write: the root and/or mount points below it,
// with their file system type name ("nfs", "fuse", …), as of the last poll.
// The paths are spelled below the root as it was given, like the scan's.
struct BlindPart {
    std::string path;
    std::string type;
};
std::vector<BlindPart> GetBlindParts(HANDLE hChange);
