/*
 * Reads one inotify instance, made anew by each Watch, and turns its queued events into a set of
 * names. TakeChangedNames drains the queue and returns false when the names may be incomplete.
 */
#include "ResultWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr uint32_t kResultEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

}  // namespace

void ResultWatch::Watch(const HeldDirectory& result) {
    m_fd.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    m_lost = true;
    if (!m_fd.IsOpen()) return;
    char self[64];
    // The /proc link leads to the directory held open, even if its path has since been renamed.
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", result.Fd());
    if (inotify_add_watch(m_fd.Get(), self, kResultEvents) < 0) {
        m_fd.Reset();
        return;
    }
    m_lost = false;
}

bool ResultWatch::TakeChangedNames(std::set<std::string>& names) {
    if (!m_fd.IsOpen()) return false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = read(m_fd.Get(), buffer, sizeof buffer);
        // With a non-blocking descriptor, an empty queue ends the loop here as a failed read
        // (EAGAIN).
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // The length in e->len includes the name's padding, so this lands on the next event.
            p += sizeof(inotify_event) + e->len;
            if (e->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) m_lost = true;
            if (e->len > 0) names.insert(e->name);
            // The watch is gone with its directory; the next pass that holds
            // one watches it anew.
            if (e->mask & IN_IGNORED) {
                m_fd.Reset();
                return false;
            }
        }
    }
    const bool complete = !m_lost;
    // A loss is reported by one take; the next starts afresh.
    m_lost = false;
    return complete;
}
