/*
 * Picks the pair of /proc files behind one inotify limit and reads both numbers afresh at each
 * call.
 */
#include "InotifySettings.h"

#include <cstdio>

namespace {

long ReadNumber(const char* file) {
    long value = -1;
    if (FILE* f = std::fopen(file, "re")) {
        if (std::fscanf(f, "%ld", &value) != 1) value = -1;
        std::fclose(f);
    }
    return value;
}

}  // namespace

InotifySetting InotifySettingOf(WatchLimit limit) {
    InotifySetting s;
    if (limit == WatchLimit::instances) {
        s.name = "fs.inotify.max_user_instances";
        s.file = "/proc/sys/fs/inotify/max_user_instances";
        s.namespaceName = "user.max_inotify_instances";
        s.namespaceFile = "/proc/sys/user/max_inotify_instances";
    } else {
        s.name = "fs.inotify.max_user_watches";
        s.file = "/proc/sys/fs/inotify/max_user_watches";
        s.namespaceName = "user.max_inotify_watches";
        s.namespaceFile = "/proc/sys/user/max_inotify_watches";
    }
    s.value = ReadNumber(s.file);
    // In the first user namespace both files hold one value.
    const long own = ReadNumber(s.namespaceFile);
    // With 128 for the machine and 64 for the namespace, 64 is reported; equal numbers leave
    // namespaceValue at -1. When the machine's number cannot be read, a readable namespace number
    // is reported whatever its size.
    if (own >= 0 && (s.value < 0 || own < s.value)) s.namespaceValue = own;
    return s;
}
