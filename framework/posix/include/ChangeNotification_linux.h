// What the Windows engine's native tests ask of the change notification on
// Linux beyond the Windows calls: which inotify limit it has met.
#pragma once

#include "AfxTypes.h"
#include "TreeWatch.h"

using ChangeWatchLimit = WatchLimit;

// The inotify limit a live notification has run into now, with the system's
// error number (0 for none); none for a handle that is no notification.
ChangeWatchLimit GetChangeWatchLimit(HANDLE hChange, int* pnError = nullptr);
