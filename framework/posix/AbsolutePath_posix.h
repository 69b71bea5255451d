// The one way the POSIX backend spells a directory absolute, so that the
// paths the scan lists and the tree root that the copy opens them below
// agree on a relative target.
#pragma once

#include <string>

// path taken from the current directory when it is relative ("" stands for
// the current directory itself); empty when the current directory cannot be
// had.
std::string AbsolutePath(const std::string& path);
