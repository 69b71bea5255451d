// TARGET and RESULT as the command is given them, made into absolute paths
// in one spelling.
#pragma once

#include <string>

// ResolvePath of the framework, with a message for the user in error.
bool ResolvePath(const std::string& path, std::string& resolved, std::string& error);

// TARGET must be a directory that exists and can be read; RESULT, when it
// exists, a directory (one that does not exist yet is waited for). False
// with a message for the user in error.
bool ResolveTarget(const std::string& target, std::string& resolved, std::string& error);
bool ResolveResult(const std::string& result, std::string& resolved, std::string& error);

// True when path is a directory now; otherwise false with the reason.
bool IsExistingDirectory(const std::string& path, std::string& error);
// The same for the RESULT of --once, which has nothing to wait with: the
// message of a missing one says which directory it is and what --once needs.
bool IsExistingResultForOnce(const std::string& result, std::string& error);
