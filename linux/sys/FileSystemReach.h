// Which file systems inotify sees every write on.
#pragma once

#include <string>

// True for a file system type (statfs's f_type) whose every write is made
// by this machine's kernel through its own paths, so that inotify reports
// it: local disk file systems, tmpfs and the stacked ones over them. False
// for network, cluster and FUSE file systems, where another machine or a
// program beneath the mount writes unseen, and for every type not known.
bool InotifySeesEveryWrite(long fsType);
// The type's usual name ("nfs", "fuse" …), or its number in hexadecimal.
std::string FileSystemTypeName(long fsType);
