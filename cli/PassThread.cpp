#include "PassThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

PassThread::PassThread() : m_done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_done < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PassThread::~PassThread() {
    if (m_thread.joinable()) m_thread.join();
    close(m_done);
}

void PassThread::TellDone() {
    const uint64_t one = 1;
    // Only a counter at its limit refuses, and then it is readable.
    if (write(m_done, &one, sizeof one) < 0) {
    }
}

FinishedPass PassThread::Take() {
    m_thread.join();
    uint64_t count;
    if (read(m_done, &count, sizeof count) < 0) {
    }
    return std::move(m_finished);
}
