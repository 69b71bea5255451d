// A signal only sets a flag and writes one byte into a pipe of our own (the
// self-pipe trick): the wait between ticks polls that pipe, so a signal that
// lands just before the wait begins still ends it at once, which a flag
// tested before a sleep cannot promise. Handlers restart interrupted calls,
// so the copy in hand is never cut short by one.
//
// SIGHUP counts as a stop too, since a closed terminal would otherwise end
// the command in the middle of a copy; a SIGHUP that was ignored when the
// command started (nohup) stays ignored.
#include "StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
int g_wakeRead = -1;
int g_wakeWrite = -1;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[sizeof kStopSignals / sizeof kStopSignals[0]];
bool g_installed[sizeof kStopSignals / sizeof kStopSignals[0]];

void OnStopSignal(int) {
    int saved = errno;
    g_stopRequested.store(true);
    char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this fails.
    if (write(g_wakeWrite, &byte, 1) < 0) {
    }
    errno = saved;
}

void DrainWakeups() {
    char bytes[64];
    while (read(g_wakeRead, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

CStopSignal::CStopSignal() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make the signal pipe: ") + std::strerror(errno));
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
    g_stopRequested.store(false);

    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
        g_installed[i] = false;
        if (sigaction(kStopSignals[i], nullptr, &g_previous[i]) != 0) continue;
        if (kStopSignals[i] == SIGHUP && g_previous[i].sa_handler == SIG_IGN) continue;
        g_installed[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

CStopSignal::~CStopSignal() {
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        if (g_installed[i]) sigaction(kStopSignals[i], &g_previous[i], nullptr);
    close(g_wakeRead);
    close(g_wakeWrite);
    g_wakeRead = g_wakeWrite = -1;
}

bool CStopSignal::IsRequested() const { return g_stopRequested.load(); }

bool CStopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    while (!IsRequested()) {
        // Rounded up, so that the wait never ends a little before its time
        // and spins through polls of zero.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd wake = {g_wakeRead, POLLIN, 0};
        if (poll(&wake, 1, static_cast<int>(left.count())) > 0) DrainWakeups();
    }
    return IsRequested();
}
