// One spelling for a directory however it was named: absolute, with every
// symbolic link, "." and ".." resolved as the path stands now.
#pragma once

#include <string>

// The resolved path of path, also when its last components do not resolve
// yet: they are appended as given (a dangling link among them too, which
// the Linux collector then refuses to go through). 0, or the system's error
// number for the part that exists and cannot be resolved.
int ResolvePath(const std::string& path, std::string& resolved);
