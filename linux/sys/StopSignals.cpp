// A signal only sets a flag and writes one byte into a pipe of our own (the
// self-pipe trick): a wait that polls the pipe ends at once also when the
// signal lands just before the wait begins, which a flag tested before a
// sleep cannot promise, and an event loop watches the pipe like any socket.
//
// The handlers restart interrupted calls (SA_RESTART): the scan and the copy
// make many calls that a signal could otherwise cut short with EINTR on a
// network or FUSE file system, and the pass asks for the flag often enough
// to stop soon by itself. The price is that a call which blocks for good
// (a write into a pipe nobody reads) is restarted too, so whatever may block
// polls WakeDescriptor() beside its own descriptor instead of relying on the
// signal to interrupt it.
//
// SIGHUP counts as a stop, since a closed terminal would otherwise end the
// program in the middle of a copy; a SIGHUP that was ignored at the start
// (nohup) is left ignored. SIGINT and SIGTERM are always a stop, also when
// ignored at the start: a script's background job starts with SIGINT
// ignored, and "kill -INT $!" is still meant to end it.
#include "StopSignals.h"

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
std::atomic<int> g_wakeWrite{-1};
int g_wakeRead = -1;
bool g_exists = false;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kCount = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction g_previous[kCount];
bool g_installed[kCount];

void OnStopSignal(int) {
    const int saved = errno;
    g_stopRequested.store(true);
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this fails.
    if (write(g_wakeWrite.load(), &byte, 1) < 0) {
    }
    errno = saved;
}

bool StaysIgnored(int signalNumber, const struct sigaction& previous) {
    return signalNumber == SIGHUP && previous.sa_handler == SIG_IGN;
}

}  // namespace

StopSignals::StopSignals() {
    if (g_exists) throw std::logic_error("the stop signals are installed already");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make the signal pipe: ") + std::strerror(errno));
    g_exists = true;
    g_wakeRead = fds[0];
    g_wakeWrite.store(fds[1]);
    g_stopRequested.store(false);

    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCount; ++i) {
        g_installed[i] = false;
        if (sigaction(kStopSignals[i], nullptr, &g_previous[i]) != 0) continue;
        if (StaysIgnored(kStopSignals[i], g_previous[i])) continue;
        g_installed[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < kCount; ++i)
        if (g_installed[i]) sigaction(kStopSignals[i], &g_previous[i], nullptr);
    const int wakeWrite = g_wakeWrite.exchange(-1);
    close(g_wakeRead);
    close(wakeWrite);
    g_wakeRead = -1;
    g_exists = false;
}

bool StopSignals::IsRequested() const { return g_stopRequested.load(); }

const std::atomic<bool>* StopSignals::Flag() { return &g_stopRequested; }

int StopSignals::WakeDescriptor() const { return g_wakeRead; }

void StopSignals::DrainWakeups() {
    char bytes[64];
    while (read(g_wakeRead, bytes, sizeof bytes) > 0) {
    }
}

bool StopSignals::WaitUntil(std::chrono::steady_clock::time_point deadline) {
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
