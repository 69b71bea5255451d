// Whether a result directory lies in the watched tree, decided by what the
// directories are rather than how their paths are spelled: links, bind
// mounts, "..", a doubled '/' and a second spelling of the same directory
// all lead to the same device and inode. A sibling whose name merely begins
// with the target's name is no member.
#pragma once

#include <string>
#include <vector>

#include "FileState.h"

// True when the directory whose ancestry (itself first, up to the root of
// all file systems) is given is the target or lies below it.
bool IsInTree(const FileIdentity& target, const std::vector<FileIdentity>& ancestry);

// The same for two paths as they stand now. A result that does not exist
// yet is judged by the nearest directory above it that does (where it would
// be made). False when the target cannot be held: then there is no tree to
// lie in, and every pass tests again; false too when a shortage of
// descriptors or memory keeps it from telling, which the passes then meet.
bool IsTreeMemberNow(const std::string& target, const std::string& result);
