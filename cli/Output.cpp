// Why a write cannot block for good: the stop handlers restart interrupted
// calls (see StopSignals.cpp), so a write blocked on a full pipe would
// be restarted after a stop signal and hold the command for as long as
// nobody reads. So a write is only begun once poll() says the descriptor
// takes data, polling the stop descriptor beside it, and then writes at
// most PIPE_BUF bytes: a pipe or FIFO that polls writable has at least one
// free page, which takes that much without blocking. A socket (standard
// output under systemd goes to the journal through one) is written with
// MSG_DONTWAIT, which asks for no wait on this one call without touching
// the descriptor's flags that other processes share. O_NONBLOCK is never
// set: it belongs to the open file, which the shell and its other children
// share with us.
#include "Output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "StopSignals.h"

bool Output::Write(const std::string& text) {
    if (m_error != 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const bool stopped = m_stop != nullptr && m_stop->IsRequested();
        struct pollfd fds[2] = {{m_fd, POLLOUT, 0}, {-1, POLLIN, 0}};
        if (m_stop != nullptr && !stopped) fds[1].fd = m_stop->WakeDescriptor();
        // After a stop, whatever the descriptor takes at once still goes
        // out, so the last line is whole if it can be; nothing is waited for.
        const int n = poll(fds, 2, stopped ? 0 : -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return false;
        }
        if (n == 0) return false;
        // POLLERR, POLLHUP and POLLNVAL are left to the write to tell.
        if (fds[0].revents == 0) continue;
        const size_t size = text.size() - done < PIPE_BUF ? text.size() - done : PIPE_BUF;
        const long written = WriteSome(text.data() + done, size);
        if (written > 0) {
            done += static_cast<size_t>(written);
            m_written = true;
        } else if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_error = errno;
            return false;
        }
    }
    return true;
}

long Output::WriteSome(const char* data, size_t size) {
    if (m_socket < 0) {
        struct stat st;
        m_socket = fstat(m_fd, &st) == 0 && S_ISSOCK(st.st_mode) ? 1 : 0;
    }
    if (m_socket == 1) return static_cast<long>(send(m_fd, data, size, MSG_DONTWAIT));
    return static_cast<long>(write(m_fd, data, size));
}

bool Output::Close() {
    if (!m_written || m_fd < 0) return m_error == 0;
    const int fd = m_fd;
    m_fd = -1;
    // Linux lets go of the descriptor also when close fails; EINTR says
    // nothing about the data.
    if (close(fd) != 0 && errno != EINTR && m_error == 0) m_error = errno;
    return m_error == 0;
}

bool OpenMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one, since those below are open.
        if (open("/dev/null", O_RDWR) != fd) return false;
    }
    return true;
}
