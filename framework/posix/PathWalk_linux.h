// Looks a path up one name at a time, as the kernel does, so that the caller
// can watch every directory that a name of the path is looked up in.
#pragma once

#include <functional>
#include <string>

struct PathWalk {
    std::string directory;  // where the walk ended, spelled without links, "." or ".."
    int error = 0;          // 0 when the path names that directory, else why it ended there
};

// Follows every symbolic link on the way (at most 40, as the kernel does)
// and calls beforeLookup(directory, name) just before each name is looked
// up. A relative path is looked up from the current directory. The walk ends
// early with ENOENT (a name missing), ENOTDIR (a name that is no directory),
// ELOOP, or the error of a lookup that was refused.
PathWalk WalkPath(const std::string& path,
                  const std::function<void(const std::string& directory, const std::string& name)>& beforeLookup);
