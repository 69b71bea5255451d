// A temporary tree with a target and a result directory and one collector
// for the length of a test, whose reference time lies 100 s back, so files
// written now count.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Collector.h"
#include "TempTree.h"

namespace fixture {

// The path with every link resolved, as the watch hands a result to a pass.
inline std::string Resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string resolved = real ? real : path;
    std::free(real);
    return resolved;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

struct CollectorTree {
    TempTree tree;
    std::string target = tree.Path("target");
    std::string result = tree.Path("result");
    CTime since{CTime::GetCurrentTime().GetTime() - 100};
    CCollector collector;

    CollectorTree() {
        MakeDir(target);
        MakeDir(result);
    }

    // relative may hold '/'; missing directories are made.
    std::string Write(const std::string& relative, const std::string& content) const {
        std::string path = target;
        size_t begin = 0;
        for (size_t slash; (slash = relative.find('/', begin)) != std::string::npos; begin = slash + 1)
            MakeDir(path += "/" + relative.substr(begin, slash - begin));
        path = target + "/" + relative;
        WriteFile(path, content);
        return path;
    }
    std::string InResult(const std::string& name) const { return result + "/" + name; }
    std::string Copy(const std::string& name) const { return ReadFile(InResult(name)); }
    std::vector<std::string> Names() const { return Sorted(ListNames(result)); }

    PassRequest Request() const { return {target.c_str(), Resolved(result).c_str(), since}; }
    PassOutcome Pass(CPassProgress* pProgress = nullptr) { return collector.Run(Request(), pProgress); }
};

}  // namespace fixture
