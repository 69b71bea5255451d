// The Windows change notification over the tree watch (TreeWatch.h), for
// the Windows engine and its tests on Linux. A handle is a tree watch that
// follows links to its root, as a path the user named; it is signalled
// while the watch holds changes not yet taken, and the re-arm takes them.
// Changes that arrive after a poll stay queued in the kernel, so a change
// made during a pass signals the next poll.
#include <mutex>
#include <set>

#include "AfxTypes.h"
#include "ChangeNotification_linux.h"

namespace {

// A handle may be made on one thread and polled on another; the set tells
// a live handle from any other value.
std::mutex& LiveMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<TreeWatch*>& LiveWatches() {
    static std::set<TreeWatch*> live;
    return live;
}

TreeWatch* Lookup(HANDLE h) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    auto* watch = static_cast<TreeWatch*>(h);
    return LiveWatches().count(watch) ? watch : nullptr;
}

}  // namespace

HANDLE FindFirstChangeNotificationA(LPCTSTR lpPathName, BOOL bWatchSubtree, DWORD) {
    if (lpPathName == nullptr) return INVALID_HANDLE_VALUE;
    TreeWatchOptions options;
    options.subtree = bWatchSubtree != FALSE;
    std::unique_ptr<TreeWatch> watch;
    if (TreeWatch::Arm(lpPathName, options, watch) != 0) return INVALID_HANDLE_VALUE;
    std::lock_guard<std::mutex> lock(LiveMutex());
    TreeWatch* handle = watch.release();
    LiveWatches().insert(handle);
    return handle;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD) {
    TreeWatch* watch = Lookup(hHandle);
    if (watch == nullptr) return WAIT_FAILED;
    // The wait never sleeps, whatever its limit: the events that signal a
    // notification are queued by the writes themselves, so a look at the
    // queue answers at once, and one that arrives a moment later is seen by
    // the next tick.
    return watch->Poll() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL FindNextChangeNotification(HANDLE hChangeHandle) {
    TreeWatch* watch = Lookup(hChangeHandle);
    if (watch == nullptr) return FALSE;
    watch->TakeChanges();
    watch->WatchAgainIfLimited();
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
    TreeWatch* watch = nullptr;
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        auto* candidate = static_cast<TreeWatch*>(hChangeHandle);
        if (LiveWatches().erase(candidate) == 0) return FALSE;
        watch = candidate;
    }
    delete watch;
    return TRUE;
}

ChangeWatchLimit GetChangeWatchLimit(HANDLE hChange, int* pnError) {
    const TreeWatch* watch = Lookup(hChange);
    if (watch == nullptr) {
        if (pnError != nullptr) *pnError = 0;
        return ChangeWatchLimit::none;
    }
    return watch->Limit(pnError);
}
