// An inotify queue made to overflow as a user's burst of writes makes it,
// without lowering the machine's max_queued_events: more events than the
// queue holds, written before the watch reads any.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include "TempTree.h"
#include "UserNamespace.h"

namespace faults {

// An inotify instance of the test's own on the target, watched for some of
// what the tree watch watches there: its queue, as long as the watch's,
// overflows only when that one has.
class OverflowProbe {
public:
    explicit OverflowProbe(const std::string& directory) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0)
            m_watching = inotify_add_watch(m_fd, directory.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE) >= 0;
    }
    // False when the user's watches, shared by all of its processes on the
    // machine, had run out.
    bool IsWatching() const { return m_watching; }
    ~OverflowProbe() {
        if (m_fd >= 0) close(m_fd);
    }
    OverflowProbe(const OverflowProbe&) = delete;
    OverflowProbe& operator=(const OverflowProbe&) = delete;
    bool Overflowed() const {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                if (reinterpret_cast<inotify_event*>(p)->mask & IN_Q_OVERFLOW) return true;
        return false;
    }

private:
    int m_fd;
    bool m_watching = false;
};

// Writes the two files a and b in turn as many times as a queue holds
// events, as inotify folds an event into the last one queued when they are
// the same; each write puts back the file's own content. Whether every
// write was made.
inline bool FloodQueue(const std::string& a, const std::string& b) {
    const long queueLength = fixture::ReadProcSys("/proc/sys/fs/inotify/max_queued_events");
    const std::string contents[] = {fixture::ReadFile(a), fixture::ReadFile(b)};
    const int fds[] = {open(a.c_str(), O_WRONLY | O_CLOEXEC), open(b.c_str(), O_WRONLY | O_CLOEXEC)};
    long written = 0;
    for (long i = 0; i < queueLength; ++i) {
        const std::string& content = contents[i % 2];
        written += pwrite(fds[i % 2], content.data(), content.size(), 0) == static_cast<ssize_t>(content.size());
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    return written == queueLength;
}

}  // namespace faults
