// TARGET and RESULT as the command is given them, made into the absolute
// paths that the directory choice rules compare.
#pragma once

#include <string>

// The absolute path of path with every link, "." and ".." resolved, also
// when its last components do not exist yet (they are appended as given).
// False with the system's reason in error when the part that exists cannot
// be resolved.
bool ResolvePath(const std::string& path, std::string& resolved, std::string& error);

// TARGET must be a directory that exists and can be read; RESULT, when it
// exists, a directory (one that does not exist yet is waited for). False
// with a message for the user in error.
bool ResolveTarget(const std::string& target, std::string& resolved, std::string& error);
bool ResolveResult(const std::string& result, std::string& resolved, std::string& error);

// True when path is a directory now; otherwise false with the reason.
bool IsExistingDirectory(const std::string& path, std::string& error);
