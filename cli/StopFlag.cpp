#include "StopFlag.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

CStopFlag::CStopFlag(const StopSignals& stop) {
    if (pipe2(m_end, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    try {
        m_thread = std::thread([this, &stop] { Wait(stop); });
    } catch (...) {
        close(m_end[0]);
        close(m_end[1]);
        throw;
    }
}

CStopFlag::~CStopFlag() {
    const char byte = 1;
    // A pipe with room for a byte takes it; the thread then ends at once.
    if (write(m_end[1], &byte, 1) < 0) {
    }
    m_thread.join();
    close(m_end[0]);
    close(m_end[1]);
}

void CStopFlag::Wait(const StopSignals& stop) {
    // The wake descriptor is left as it is: it stays readable after a stop,
    // for whoever waits on it next.
    for (;;) {
        if (stop.IsRequested()) {
            m_flag.store(true);
            return;
        }
        struct pollfd fds[2] = {{stop.WakeDescriptor(), POLLIN, 0}, {m_end[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
    }
}
