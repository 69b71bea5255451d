// The notifiers are made anew for each tree watch, and let go of while a
// pass holds its tree watch: a notifier is tied to a descriptor's number,
// which a later tree watch may be given again.
#include "WindowWatch.h"

#include <QSocketNotifier>
#include <chrono>
#include <climits>

WindowWatch::WindowWatch(int64_t referenceTime) : PassScheduler(referenceTime) {
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, [this] {
        Poll(Clock::now());
        emit Woken();
    });
}

WindowWatch::~WindowWatch() = default;

void WindowWatch::Start(std::unique_ptr<TreeWatch> tree) {
    WatchWith(std::move(tree), Clock::now());
    m_running = true;
    WaitForNext(true);
}

void WindowWatch::Stop() {
    m_running = false;
    m_wake.stop();
    StopWatching();
    Listen();
}

void WindowWatch::WaitForNext(bool passesMayStart) {
    Listen();
    const Clock::time_point wake = passesMayStart && m_running ? NextWake() : Clock::time_point::max();
    if (wake == Clock::time_point::max()) {
        m_wake.stop();
        return;
    }
    const Clock::time_point now = Clock::now();
    const auto left = wake <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    m_wake.start(static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
}

// One notifier for each descriptor the scheduler has now.
void WindowWatch::Listen() {
    const int events = m_running ? EventDescriptor() : -1;
    const int mounts = m_running ? MountsDescriptor() : -1;
    auto follow = [this](QSocketNotifier*& notifier, int fd, QSocketNotifier::Type type, bool isMounts) {
        if (notifier && notifier->socket() == fd) return;
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
        if (fd < 0) return;
        notifier = new QSocketNotifier(fd, type, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, isMounts] { OnDescriptor(isMounts); });
    };
    follow(m_events, events, QSocketNotifier::Read, false);
    follow(m_mounts, mounts, QSocketNotifier::Exception, true);
}

void WindowWatch::OnDescriptor(bool mounts) {
    Poll(Clock::now(), mounts);
    emit Woken();
}
