// A temporary tree with a target and a result directory and one collector
// for the length of a test, whose reference time lies 100 s back, so files
// written now count.
#pragma once

#include <string>
#include <vector>

#include "Collector.h"
#include "SysFixture.h"
#include "TempTree.h"

namespace fixture {

struct CollectorTree {
    TempTree tree;
    std::string target = tree.Path("target");
    std::string result = tree.Path("result");
    int64_t since = NowNanoseconds() - 100 * kSecond;
    Collector collector;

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

    PassRequest Request() const { return WholeTreePass(target, Resolved(result), since); }
    PassOutcome Pass(PassProgress* progress = nullptr) { return collector.Run(Request(), progress); }
};

}  // namespace fixture
