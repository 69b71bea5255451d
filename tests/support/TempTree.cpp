/*
 * Holds the parts of the temporary tree that need no platform branch: joining paths, removal at
 * the end, and polling a condition every 20 ms against a steady clock.
 */
#include "TempTree.h"

#include <algorithm>
#include <thread>

namespace fixture {

std::string Join(const std::string& directory, const std::string& name) { return directory + kSeparator + name; }

std::string TempTree::Path(const std::string& relative) const {
    std::string path = relative;
    std::replace(path.begin(), path.end(), '/', kSeparator[0]);
    return Join(m_root, path);
}

TempTree::~TempTree() { RemoveTree(m_root); }

bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step,
               std::chrono::milliseconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // The deadline is looked at last, so even a deadline of zero gives one step and one check.
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace fixture
