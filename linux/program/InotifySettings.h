// The kernel settings behind inotify's per-user limits, as they stand for
// this process: what a notice names for the user to raise. The machine's
// setting (fs.inotify.*) holds for every user namespace; a user namespace
// may set a lower limit of its own (user.max_inotify_*), and then that one
// is what was met.
#pragma once

#include <string>

#include "TreeWatch.h"

struct InotifySetting {
    const char* name = "";  // "fs.inotify.max_user_watches"
    const char* file = "";  // "/proc/sys/fs/inotify/max_user_watches"
    long value = -1;        // -1 when it cannot be read
    // The user namespace's own, when it is lower than the machine's.
    const char* namespaceName = "";
    const char* namespaceFile = "";
    long namespaceValue = -1;  // -1 when it is not lower, or cannot be read
};

// The setting for limit (instances or watches), read now.
InotifySetting InotifySettingOf(WatchLimit limit);
