// Names as they are put in place in a directory, with when they were heard
// (inotify on it): a copy's arrival, for the time from a write to its copy.
// Several directories are read together (ReadAny), so that what arrives in
// one is stamped when it comes, not when the other has been waited for.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "BenchCommon.h"

namespace qmbench {

class Arrivals {
public:
    // Heard at events (IN_CREATE | IN_MOVED_TO for a copy linked or renamed
    // into place whole; IN_CLOSE_WRITE for one written in place, as cp does).
    explicit Arrivals(const std::string& directory, uint32_t events = IN_CREATE | IN_MOVED_TO)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0 && inotify_add_watch(m_fd, directory.c_str(), events | IN_ONLYDIR) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Arrivals() {
        if (m_fd >= 0) close(m_fd);
    }
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;
    bool Ok() const { return m_fd >= 0; }

    // When name arrived (Now()), or -1 while it has not.
    double Seen(const std::string& name) const {
        const auto seen = m_seen.find(name);
        return seen == m_seen.end() ? -1 : seen->second;
    }
    // When name arrived, waiting until deadline (Now()); -1 if it did not.
    double WaitFor(const std::string& name, double deadline) {
        while (Seen(name) < 0 && ReadAny({this}, deadline)) {
        }
        return Seen(name);
    }

    // Waits until one of them has events or deadline passes, and reads
    // what each has; false once the deadline has passed.
    static bool ReadAny(const std::vector<Arrivals*>& all, double deadline) {
        const double left = deadline - Now();
        if (left <= 0) return false;
        std::vector<pollfd> fds;
        for (const Arrivals* a : all) fds.push_back({a->m_fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), static_cast<int>(left * 1000) + 1) <= 0) return true;
        const double heard = Now();
        for (size_t i = 0; i < all.size(); ++i)
            if (fds[i].revents & POLLIN) all[i]->Read(heard);
        return true;
    }

private:
    void Read(double heard) {
        alignas(inotify_event) char buffer[16 * 1024];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len > 0) m_seen.emplace(e->name, heard);
            }
    }

    int m_fd;
    std::map<std::string, double> m_seen;
};

}  // namespace qmbench
