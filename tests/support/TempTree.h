// Real temporary directory trees for the tests, made with the platform's own
// calls so that names are passed through byte for byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CTime.h"

namespace fixture {

extern const char kSeparator[];  // "\\" or "/"

// A directory made for one test and removed with everything in it afterwards.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return m_root; }
    // Root plus relative, whose '/' separators become the platform's.
    std::string Path(const std::string& relative) const;

private:
    std::string m_root;
};

std::string Join(const std::string& directory, const std::string& name);
void MakeDir(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The file's content; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void RemoveFile(const std::string& path);
void RemoveTree(const std::string& path);
void SetWriteTime(const std::string& path, int64_t secondsSince1970);
int64_t GetWriteTime(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);
bool IsReadOnly(const std::string& path);
// Names in a directory, "." and ".." left out, in no particular order.
std::vector<std::string> ListNames(const std::string& directory);

// Calls step until done returns true or the deadline passes; true when done.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace fixture
